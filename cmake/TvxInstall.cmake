# Installation under a prefix: the libraries under lib/, every public header
# in include/tvx/, the tools under bin/, the CMake package `tvx` (targets
# tvx::<library>) and a pkg-config file per library.
#
#   tvx_install_libraries(target ... [HEADERS_FROM dir ...])
#       installs the shared libraries with the headers at the top of their
#       folders (and of the extra folders), into the export set
#   tvx_install_tools(target ...)
#   tvx_install_package()        the package files; call once, last

include(CMakePackageConfigHelpers)

set(TVX_INSTALL_LIBDIR lib)
set(TVX_INSTALL_INCLUDEDIR include/tvx)
set(TVX_INSTALL_BINDIR bin)
set(TVX_INSTALL_CMAKEDIR ${TVX_INSTALL_LIBDIR}/cmake/tvx)

function(tvx_install_libraries)
    cmake_parse_arguments(ARG "" "" "HEADERS_FROM" ${ARGN})
    foreach(target IN LISTS ARG_UNPARSED_ARGUMENTS)
        # Installed libraries find each other beside themselves, wherever the prefix is.
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
        install(TARGETS ${target} EXPORT tvxTargets
            LIBRARY DESTINATION ${TVX_INSTALL_LIBDIR}
            RUNTIME DESTINATION ${TVX_INSTALL_BINDIR})
        get_target_property(folder ${target} SOURCE_DIR)
        file(GLOB headers ${folder}/*.h)
        install(FILES ${headers} DESTINATION ${TVX_INSTALL_INCLUDEDIR})
        tvx_write_pkg_config(${target})
    endforeach()
    foreach(folder IN LISTS ARG_HEADERS_FROM)
        file(GLOB headers ${PROJECT_SOURCE_DIR}/${folder}/*.h)
        install(FILES ${headers} DESTINATION ${TVX_INSTALL_INCLUDEDIR})
    endforeach()
endfunction()

function(tvx_install_tools)
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${TVX_INSTALL_LIBDIR}")
        install(TARGETS ${target} RUNTIME DESTINATION ${TVX_INSTALL_BINDIR})
    endforeach()
endfunction()

# A pkg-config file whose Requires are the library's public links: our own
# libraries by their file names, Qt by its module name.
function(tvx_write_pkg_config target)
    get_target_property(links ${target} TVX_PUBLIC_LINKS)
    get_target_property(output ${target} OUTPUT_NAME)
    if(NOT output)
        set(output ${target})
    endif()
    set(requires "")
    foreach(link IN LISTS links)
        if(link STREQUAL "Qt6::Widgets")
            list(APPEND requires Qt6Widgets)
        elseif(TARGET ${link})
            get_target_property(link_output ${link} OUTPUT_NAME)
            if(NOT link_output)
                set(link_output ${link})
            endif()
            list(APPEND requires ${link_output})
        endif()
    endforeach()
    list(JOIN requires " " requires)
    set(file ${PROJECT_BINARY_DIR}/pkgconfig/${output}.pc)
    file(GENERATE OUTPUT ${file} CONTENT
"prefix=\${pcfiledir}/../..
libdir=\${prefix}/${TVX_INSTALL_LIBDIR}
includedir=\${prefix}/${TVX_INSTALL_INCLUDEDIR}

Name: ${output}
Description: ${output}, a library of the places connector
Version: ${PROJECT_VERSION}
Requires: ${requires}
Libs: -L\${libdir} -Wl,-rpath,\${libdir} -l${output}
Cflags: -I\${includedir} -std=c++20
")
    install(FILES ${file} DESTINATION ${TVX_INSTALL_LIBDIR}/pkgconfig)
endfunction()

function(tvx_install_package)
    install(EXPORT tvxTargets NAMESPACE tvx:: DESTINATION ${TVX_INSTALL_CMAKEDIR})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tvxConfig.cmake.in
        ${PROJECT_BINARY_DIR}/tvxConfig.cmake INSTALL_DESTINATION ${TVX_INSTALL_CMAKEDIR})
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/tvxConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/tvxConfig.cmake ${PROJECT_BINARY_DIR}/tvxConfigVersion.cmake
        DESTINATION ${TVX_INSTALL_CMAKEDIR})
endfunction()
