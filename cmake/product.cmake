# setup.exe: a Win32 GUI program with no C or C++ runtime.
#
# Windows 95 has no MSVCRT.DLL, and the MinGW runtime imports functions that Windows 95
# lacks, so the product links nothing but the system DLLs and static libgcc.

set(SETUP_SYSTEM_LIBS kernel32 user32 gdi32 advapi32 ole32 oleaut32 uuid)

# The product's code in its layers, each using only those listed before it:
# base <- protect <- report <- settings <- ui, actions <- app.
add_library(setupcore STATIC
  src/base/text.cpp
  src/base/run_context.cpp
  src/report/log.cpp
  src/settings/profile_reader.cpp
  src/settings/settings_copy.cpp
  src/settings/install_settings.cpp
  src/settings/product_defaults.cpp
  src/ui/checks.cpp
  src/ui/agreement.cpp
  src/actions/install_steps.cpp
  src/actions/launcher.cpp
  src/actions/delete_values.cpp
  src/actions/previous_scanner.cpp
  src/actions/service_config.cpp
  src/actions/settings_component.cpp
  src/app/sequence.cpp)
target_link_libraries(setupcore PUBLIC product_flags protect_win)

add_executable(setup WIN32
  src/app/entry.cpp
  src/base/crt.cpp
  res/setup.rc)
target_link_libraries(setup PRIVATE setupcore)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(SETUP_ENTRY _WinMainCRTStartup)  # i686 symbols carry a leading underscore
else()
  set(SETUP_ENTRY WinMainCRTStartup)
endif()
target_link_options(setup PRIVATE
  -nostdlib -nostartfiles              # no CRT start-up code, no runtime libraries
  -Wl,--entry=${SETUP_ENTRY}
  -Wl,--subsystem,windows
  # Subsystem and OS version 4.0: Windows 95 and NT 4.0 refuse to load higher ones.
  -Wl,--major-subsystem-version=4,--minor-subsystem-version=0
  -Wl,--major-os-version=4,--minor-os-version=0
  -Wl,--gc-sections -s)
# Static libgcc supplies ___chkstk_ms and, on i686, the 64-bit division helpers.
target_link_libraries(setup PRIVATE ${SETUP_SYSTEM_LIBS} gcc)
set_target_properties(setup PROPERTIES OUTPUT_NAME setup)
