# Helpers that give every library, test, benchmark and fuzz target the same shape.

# tundro_add_platform_library(NAME [LIBS ...])
# A static library from every .cpp/.h in the calling folder (not recursive).
function(tundro_add_platform_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src/platform
                                              ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# libApp.so exports only App's entry: tests and benchmarks reach App's classes through AppStatic.
function(tundro_check_app_link name)
    if("App" IN_LIST ARGN)
        message(FATAL_ERROR "${name} links App, which exports only its entry to the host: link "
                            "AppStatic instead")
    endif()
endfunction()

# tundro_add_test(NAME LABEL label SOURCES ... [LIBS ...] [TIMEOUT s] [NEEDS_BACKEND]
#                 [RUN_WITH script [arguments...]] [ENVIRONMENT VAR=value...])
# One GoogleTest executable registered with CTest under its folder's label. Tests run
# offscreen under one QApplication (tests/support/test_main.cpp); RUN_WITH names a script (and
# its first arguments) that prepares what the test runs on (a display of its own) and runs the
# executable given to it after them; ENVIRONMENT adds to what the test starts with.
function(tundro_add_test name)
    cmake_parse_arguments(ARG "NEEDS_BACKEND" "LABEL;TIMEOUT" "SOURCES;LIBS;RUN_WITH;ENVIRONMENT"
                          ${ARGN})
    tundro_check_app_link(${name} ${ARG_LIBS})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tundro_test_support ${ARG_LIBS})
    set(needs_backend)
    if(ARG_NEEDS_BACKEND)
        set(needs_backend NEEDS_BACKEND)
    endif()
    tundro_add_test_run(${name} TARGET ${name} LABEL ${ARG_LABEL} TIMEOUT "${ARG_TIMEOUT}"
                        RUN_WITH ${ARG_RUN_WITH} ENVIRONMENT ${ARG_ENVIRONMENT} ${needs_backend})
endfunction()

# tundro_add_test_run(NAME TARGET executable LABEL label [TIMEOUT s] [NEEDS_BACKEND]
#                     [RUN_WITH script [arguments...]] [ENVIRONMENT VAR=value...])
# Registers with CTest, as NAME, a run of a test executable that tundro_add_test made: the same
# executable run once more under another RUN_WITH (another window manager) or another
# ENVIRONMENT (another locale).
function(tundro_add_test_run name)
    cmake_parse_arguments(ARG "NEEDS_BACKEND" "TARGET;LABEL;TIMEOUT" "RUN_WITH;ENVIRONMENT"
                          ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(ARG_RUN_WITH)
        add_test(NAME ${name} COMMAND ${ARG_RUN_WITH} $<TARGET_FILE:${ARG_TARGET}>)
    else()
        add_test(NAME ${name} COMMAND ${ARG_TARGET})
    endif()
    set(env "QT_QPA_PLATFORM=offscreen" ${ARG_ENVIRONMENT})
    set(labels ${ARG_LABEL})
    if(ARG_NEEDS_BACKEND)
        list(APPEND labels needs_backend)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
                                            ENVIRONMENT "${env}")
endfunction()

# tundro_add_bench(NAME SOURCES ... [LIBS ...])
function(tundro_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    tundro_check_app_link(${name} ${ARG_LIBS})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark Qt6::Core ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY TUNDRO_BENCHMARKS ${name})
endfunction()

# tundro_add_fuzz(NAME SOURCES ... [LIBS ...]) in fuzz/NAME/, building NAME_fuzz; built only
# with TUNDRO_BUILD_FUZZ and clang, run by scripts/fuzz. With TUNDRO_FUZZ_WRITE_SEEDS naming a
# folder, the target writes its seed inputs there and exits (fuzz/support/fuzz_target.h).
function(tundro_add_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # The sanitizers and -fno-sanitize=function come from the top level (TUNDRO_BUILD_FUZZ).
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/support)
endfunction()

# tundro_library_soname(VAR library_file)
# The soname of a shared library that a feature loads on first use instead of linking it, read
# from the file's dynamic section; set in VAR and in the global property VAR (so that tests
# elsewhere in the tree read the same name). Fails the configure when it cannot be read.
function(tundro_library_soname var library)
    if(NOT CMAKE_OBJDUMP)
        message(FATAL_ERROR "Cannot read the soname of ${library}: no objdump was found")
    endif()
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} RESULT_VARIABLE status
                    OUTPUT_VARIABLE dump ERROR_VARIABLE error)
    string(REGEX MATCH "\n[ \t]*SONAME[ \t]+([^ \t\n]+)" found "${dump}")
    if(NOT status EQUAL 0 OR NOT found)
        message(FATAL_ERROR "Cannot read the soname of ${library} (${CMAKE_OBJDUMP} -p): "
                            "${status} ${error}")
    endif()
    set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
    set_property(GLOBAL PROPERTY ${var} ${CMAKE_MATCH_1})
endfunction()
