# setup.exe has no C or C++ runtime (see product.cmake); these flags keep the compiler from
# asking for one.
# Compile flags of every product source. The same objects go into setup.exe and into the
# test programs, so the tests exercise exactly what ships.
add_library(product_flags INTERFACE)
target_compile_options(product_flags INTERFACE
  -Os
  -ffreestanding                       # no hosted library to rely on
  -fno-exceptions -fno-rtti            # no runtime support for either
  -fno-asynchronous-unwind-tables      # no unwinder, no .eh_frame to carry
  -fno-threadsafe-statics              # guarded statics would need the runtime's __cxa_guard_*
  -fno-tree-loop-distribute-patterns   # keep GCC from turning loops into memmove/memset calls
  -fno-stack-protector                 # __stack_chk_fail lives in the runtime
  -ffunction-sections -fdata-sections  # lets the linker drop what setup.exe never calls
  -Wall -Wextra -Werror)
target_compile_definitions(product_flags INTERFACE
  WINVER=0x0400 _WIN32_WINNT=0x0400    # declare only what Windows 95 and NT 4.0 have
  NOMINMAX)
target_include_directories(product_flags INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/res)

