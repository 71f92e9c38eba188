# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build.
if(TVX_SANITIZE)
    set(TVX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${TVX_SANITIZER_FLAGS})
    add_link_options(${TVX_SANITIZER_FLAGS})
endif()
