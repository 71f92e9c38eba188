# Warning flags applied to every target of the project through tvx_apply_warnings().
set(TVX_WARNING_FLAGS -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wformat=2)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(TVX_WARNING_FLAGS -Wall -Wextra -Wshadow-uncaptured-local -Wnon-virtual-dtor -Wformat=2)
endif()
if(TVX_WERROR)
    list(APPEND TVX_WARNING_FLAGS -Werror)
endif()

function(tvx_apply_warnings target)
    target_compile_options(${target} PRIVATE ${TVX_WARNING_FLAGS})
endfunction()
