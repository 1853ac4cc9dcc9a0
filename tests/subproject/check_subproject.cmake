# Builds the project of this folder outside the tree, with Tavrine as its subproject, and runs its
# program: it must paint, and the diagnostics of Tavrine's sources must name them from Tavrine's own
# folder ("../src/common/..."), not by the absolute path nor from the outer project's folder.
#   cmake -DTAVRINE_DIR=<tavrine> -DWORK_DIR=<scratch folder> [-DTAVRINE_BINARY_DIR=<folder>]
#         [-DBUILD_TYPE=<type>] [-DSANITIZE=ON|OFF] [-DUNITY=ON|OFF] [-DUNITY_BATCH=n] [-DJOBS=n]
#         -P check_subproject.cmake
# WORK_DIR and TAVRINE_BINARY_DIR are emptied first. Given the build type and options of a build that the
# compiler cache holds, and a Tavrine build folder as deep below Tavrine's folder as that build's, the
# engine's objects come from the cache.
foreach(var TAVRINE_DIR WORK_DIR)
    if(NOT ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()
if(NOT JOBS)
    set(JOBS 3)
endif()

if(NOT TAVRINE_BINARY_DIR)
    set(TAVRINE_BINARY_DIR "${WORK_DIR}/build/tavrine")
endif()
file(REMOVE_RECURSE "${WORK_DIR}" "${TAVRINE_BINARY_DIR}")
set(options "")
foreach(option SANITIZE UNITY UNITY_BATCH)
    if(DEFINED ${option})
        list(APPEND options "-DTAVRINE_${option}=${${option}}")
    endif()
endforeach()
file(MAKE_DIRECTORY "${WORK_DIR}/source")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt" "${CMAKE_CURRENT_LIST_DIR}/paints_a_drop.cpp"
     DESTINATION "${WORK_DIR}/source")

function(run_step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
    endif()
    set(step_out "${out}" PARENT_SCOPE)
    set(step_err "${err}" PARENT_SCOPE)
endfunction()

string(TIMESTAMP started "%s")
run_step("Configuring" ${CMAKE_COMMAND} -S "${WORK_DIR}/source" -B "${WORK_DIR}/build"
         "-DTAVRINE_DIR=${TAVRINE_DIR}" "-DTAVRINE_BINARY_DIR=${TAVRINE_BINARY_DIR}"
         "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" ${options})
run_step("Building" ${CMAKE_COMMAND} --build "${WORK_DIR}/build" --target paints_a_drop -j ${JOBS})
string(TIMESTAMP built "%s")
math(EXPR seconds "${built} - ${started}")
message(STATUS "Configured and built in ${seconds} s")

run_step("Running the program" "${WORK_DIR}/build/paints_a_drop")
message(STATUS "${step_out}")
string(FIND "${step_err}" "../src/common/model/layers/layer_manager.cpp" relative)
string(FIND "${step_err}" "${TAVRINE_DIR}/src" absolute)
if(relative EQUAL -1 OR NOT absolute EQUAL -1)
    message(FATAL_ERROR "The diagnostics do not name Tavrine's sources from its folder:\n${step_err}")
endif()
