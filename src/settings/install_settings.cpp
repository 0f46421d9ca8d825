// PURPOSE: fills the run context from Install.ini and the built-in product defaults.
#include "settings/install_settings.h"

#include "base/run_context.h"
#include "report/log.h"
#include "resource.h"
#include "settings/product_defaults.h"
#include "settings/profile_reader.h"

namespace {

const char kInstall[] = "Install";
const char kMessages[] = "Messages";

// Reads a text setting straight into its slot; an absent one takes the default.
void ReadTextOr(const RunContext& context, const char* section, const char* name, char* slot,
                const char* fallback)
{
    if (!ReadSettingText(context, section, name, slot, kTextSlotSize))
        CopyText(slot, kTextSlotSize, fallback);
}

void ReadTextOrTableText(const RunContext& context, const char* section, const char* name,
                         char* slot, UINT id)
{
    if (!ReadSettingText(context, section, name, slot, kTextSlotSize))
        LoadTableText(id, slot, kTextSlotSize);
}

int ReadNumberOr(const RunContext& context, const char* name, int fallback)
{
    int value = 0;
    return ReadSettingNumber(context, kInstall, name, &value) ? value : fallback;
}

}  // namespace

int LoadInstallSettings(RunContext& context)
{
    if (GetFileAttributesA(context.settingsCopyPath) == INVALID_FILE_ATTRIBUTES) {
        ReportMessage(context, IDS_COMPONENT_MISSING);
        return 0;
    }

    // A code outside the table is refused like a missing one: the defaults are indexed by it.
    int productCode = 0;
    if (!ReadSettingNumber(context, kInstall, "prdcode", &productCode) || productCode < 0 ||
        productCode >= kProductCodeCount) {
        ReportMessage(context, IDS_NO_PRODUCT_CODE);
        return 0;
    }
    context.productCode = productCode;
    const ProductDefaultsRow& row = ProductDefaults[productCode];

    ReadTextOr(context, kInstall, "prdkey", context.productKey, row.productKey);
    FormatText(context.logKeyPath, kTextSlotSize, "%s%s", context.productKey, kLogSubkey);
    ReadTextOr(context, kInstall, "dpath", context.cdDirValueName, row.cdDirValueName);
    ReadTextOr(context, kInstall, "cline", context.installerCommand, row.installerCommand);
    ReadSettingText(context, kInstall, "regfile", context.regScript, kTextSlotSize);
    ReadSettingText(context, kInstall, "licfile", context.agreementFile, kTextSlotSize);

    context.runMode = ReadNumberOr(context, "runmode", 1);
    context.showAgreement = ReadNumberOr(context, "displic", 0);
    context.allowNT = ReadNumberOr(context, "AllowNT", 0);

    if (!ReadSettingText(context, kMessages, "NTMsg", context.ntMessage, kTextSlotSize)) {
        char format[kTextSlotSize];
        LoadTableText(IDS_NT_NOT_SUPPORTED, format, kTextSlotSize);
        FormatText(context.ntMessage, kTextSlotSize, format, row.productName);
    }
    ReadTextOrTableText(context, kMessages, "caption", context.caption, IDS_DEFAULT_CAPTION);

    char first[kTextSlotSize];
    char second[kTextSlotSize];
    ReadTextOrTableText(context, kMessages, "text1", first, IDS_CONFIRM_FIRST);
    ReadTextOrTableText(context, kMessages, "text2", second, IDS_CONFIRM_SECOND);
    if (first[0] && second[0])
        FormatText(context.confirmText, kTextSlotSize, "%s\n\n%s", first, second);
    else
        context.confirmText[0] = '\0';

    ReadTextOrTableText(context, kMessages, "nonadmin", context.nonAdminText, IDS_NON_ADMIN_TEXT);
    return 1;
}
