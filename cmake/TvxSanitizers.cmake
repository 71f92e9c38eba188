# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build.
if(TVX_SANITIZE)
    set(TVX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${TVX_SANITIZER_FLAGS})
    add_link_options(${TVX_SANITIZER_FLAGS})
endif()

# Coverage instrumentation everywhere, so that fuzz targets see into the libraries
# they link and need not compile those sources again.
if(TVX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
