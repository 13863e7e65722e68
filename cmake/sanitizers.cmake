# ZEL_SANITIZE builds every target with ASan and UBSan; UBSan findings abort so tests fail on them.
if(ZEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz builds instrument every library for coverage; the fuzz targets add the libFuzzer main.
if(ZEL_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
