# Build helpers shared by the folders' CMakeLists.

# Compile a target's sources in batches ("unity" units): the headers of Qt, GoogleTest and the project are
# read once per batch instead of once per file, which is most of the build's time. CMake's own unity build
# includes the sources by their absolute paths, so in a checkout in another folder every unit would miss
# the compiler cache; these units include them by their path from the project's folder.
option(TAVRINE_UNITY "Compile each target's sources in batches" ON)
# Sixteen: each unit pays once for the precompiled header and for the inline code of Qt and GoogleTest it
# uses; the largest unit of the sanitizer build then needs some 1.5 GB to compile.
set(TAVRINE_UNITY_BATCH 16 CACHE STRING "Source files in one batch")

# The names a .cpp file declares at file scope (its own helpers, in an anonymous namespace or static, and
# its definitions of declared names), the namespaces it opens into the global one for the rest of its unit
# ("using namespace x;"), and whether it defines macros, read from the lines that start in the first
# column. Two files of one unit must share no such name and open the same namespaces: otherwise one file's
# helper could silently become an overload in another, which compiles and calls the wrong function. A type
# alias or a using-declaration ("using x::y;") is named with what it stands for ("y=x::y"): the same one in
# two files declares nothing new, any other declaration of that name clashes.
function(tavrine_file_scope_names path names_out usings_out macros_out)
    file(STRINGS "${path}" lines REGEX "^[A-Za-z_#]")
    set(names "")
    set(usings "")
    set(macros FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^#define ")
            set(macros TRUE)
        elseif(line MATCHES "^using namespace ([A-Za-z0-9_:]+);")
            list(APPEND usings "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^using (([A-Za-z0-9_]*::)+([A-Za-z0-9_]+));")
            list(APPEND names "${CMAKE_MATCH_3}=${CMAKE_MATCH_1}")
        elseif(line MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) = ([^;]+);")
            string(REPLACE " " "" target "${CMAKE_MATCH_2}")
            list(APPEND names "${CMAKE_MATCH_1}=${target}")
        elseif(line MATCHES "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_SUITE|INSTANTIATE_[A-Z_]+|REGISTER_[A-Z_]+)\\(")
        elseif(line MATCHES "^(template <.*> )?(struct|class|union|enum class|enum|using|namespace|typedef [^;]*) +([A-Za-z_][A-Za-z0-9_]*)")
            list(APPEND names "${CMAKE_MATCH_3}")
        elseif(line MATCHES "^[^(=;{]* \\**&?([A-Za-z_][A-Za-z0-9_]*)(\\(| =|\\[|;| {)")
            list(APPEND names "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    list(SORT usings)
    set(${names_out} "${names}" PARENT_SCOPE)
    set(${usings_out} "${usings}" PARENT_SCOPE)
    set(${macros_out} ${macros} PARENT_SCOPE)
endfunction()

# Whether the .cpp file at <path> needs compile flags of its own: compile options set on it, or an
# instruction set chosen by pragma (it would reach whatever is compiled after it in the same unit).
function(tavrine_own_compile_flags path out)
    get_source_file_property(options "${path}" COMPILE_OPTIONS)
    set(marks "")
    if(EXISTS "${path}")
        file(STRINGS "${path}" marks REGEX "#pragma GCC (push_options|target)")
    endif()
    if(options OR marks)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# tavrine_unity_sources(<out> <name> <sources...>): the sources to give the target <name>, with the .cpp
# files of each folder gathered into units of at most TAVRINE_UNITY_BATCH files that do not clash (see
# above). A file compiles alone when it has compile options of its own, sets the instruction set by pragma
# (it would reach the files after it), includes its own moc output, defines macros, or says
# TAVRINE_OWN_UNIT.
function(tavrine_unity_sources out name)
    if(NOT TAVRINE_UNITY)
        set(${out} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    set(kept "")
    set(folders "")
    foreach(source IN LISTS ARGN)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
                   OUTPUT_VARIABLE path)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
        set(alone TRUE)
        if(path MATCHES "\\.cpp$" AND NOT relative MATCHES "^\\.\\./" AND EXISTS "${path}")
            tavrine_own_compile_flags("${path}" own)
            file(STRINGS "${path}" marks REGEX "\\.moc\"|TAVRINE_OWN_UNIT")
            if(NOT own AND NOT marks)
                set(alone FALSE)
            endif()
        endif()
        if(NOT alone)
            tavrine_file_scope_names("${path}" names usings macros)
            if(macros)
                set(alone TRUE)
            endif()
        endif()
        if(alone)
            list(APPEND kept "${source}")
            continue()
        endif()
        get_filename_component(folder "${relative}" DIRECTORY)
        string(MAKE_C_IDENTIFIER "${folder}" key)
        if(NOT key IN_LIST folders)
            list(APPEND folders ${key})
            set(batches_${key} 0)
        endif()
        # The first batch of the folder that has room, shares no name and opens the same namespaces.
        set(chosen "")
        set(batch 0)
        while(batch LESS batches_${key})
            set(id ${key}_${batch})
            list(LENGTH files_${id} count)
            if(count LESS TAVRINE_UNITY_BATCH AND "${usings}" STREQUAL "${usings_${id}}")
                set(clash FALSE)
                foreach(n IN LISTS names)
                    string(REGEX REPLACE "=.*" "" base "${n}")
                    if(base IN_LIST bases_${id} AND NOT (n MATCHES "=" AND n IN_LIST names_${id}))
                        set(clash TRUE)
                        break()
                    endif()
                endforeach()
                if(NOT clash)
                    set(chosen ${id})
                    break()
                endif()
            endif()
            math(EXPR batch "${batch} + 1")
        endwhile()
        if(NOT chosen)
            set(chosen ${key}_${batches_${key}})
            math(EXPR batches_${key} "${batches_${key}} + 1")
            set(usings_${chosen} "${usings}")
            set(files_${chosen} "")
            set(names_${chosen} "")
            set(bases_${chosen} "")
        endif()
        list(APPEND files_${chosen} "${relative}")
        list(APPEND names_${chosen} ${names})
        list(TRANSFORM names REPLACE "=.*" "" OUTPUT_VARIABLE bases)
        list(APPEND bases_${chosen} ${bases})
    endforeach()
    set(unit_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}_units")
    foreach(key IN LISTS folders)
        set(batch 0)
        while(batch LESS batches_${key})
            set(id ${key}_${batch})
            set(content "")
            foreach(relative IN LISTS files_${id})
                string(APPEND content "#include \"${relative}\"\n")
            endforeach()
            set(unit "${unit_dir}/${id}.cpp")
            file(CONFIGURE OUTPUT "${unit}" CONTENT "${content}" @ONLY)
            # GCC keeps its warning about types of internal linkage in templates quiet only for the file
            # it compiles, not for the files a unit includes.
            set_source_files_properties("${unit}" PROPERTIES INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}"
                COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
            list(APPEND kept "${unit}")
            math(EXPR batch "${batch} + 1")
        endwhile()
    endforeach()
    set(${out} ${kept} PARENT_SCOPE)
endfunction()

# __FILE__ names a source from the project's folder ("../src/common/..."), whether the compiler is given its
# absolute path or, through the compiler cache's base folder, a path relative to the build folder. Call it
# in every folder that defines compiled targets; the last matching map wins.
function(tavrine_relative_file_names)
    file(RELATIVE_PATH up "${CMAKE_CURRENT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
    string(REGEX REPLACE "/$" "" up "${up}")
    if(up)
        add_compile_options("-fmacro-prefix-map=${up}/=../")
    endif()
endfunction()

# QtTest without its test-data lookup: Qt5::Test defines QT_TESTCASE_BUILDDIR as the build folder's absolute
# path for QFINDTESTDATA, which the tests do not use. In every compile line, and so in the precompiled
# headers, it makes a checkout in another folder miss the compiler cache.
macro(tavrine_find_qt_test)
    find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
    get_target_property(tavrine_qt_test_definitions Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
    list(FILTER tavrine_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
    set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${tavrine_qt_test_definitions}")
endmacro()

# tavrine_precompile(<target> <key> <sources> <headers...>): the system headers that most of the target's
# files include, compiled once for all targets of one key (targets whose compile lines are alike: the
# first one builds the header, the rest reuse it). The compiler cache takes these units only when told
# that the header's macros and any __DATE__ in it are not its concern; no target with __DATE__ in its
# own sources should use this. A file with compile options of its own compiles without the header, which
# would not match them, and so does one that sets the instruction set by pragma (its own headers then
# come before the header's, as they are written).
function(tavrine_precompile target key sources)
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
        return()
    endif()
    get_property(owner GLOBAL PROPERTY TAVRINE_PCH_${key})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${ARGN})
        set_property(GLOBAL PROPERTY TAVRINE_PCH_${key} ${target})
    endif()
    foreach(source IN LISTS sources)
        if(source MATCHES "_units/" OR NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        tavrine_own_compile_flags("${source}" own)
        if(own)
            set_source_files_properties("${source}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
    if(CCACHE_PROGRAM)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
            "env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
    endif()
endfunction()
