# Build helpers shared by the folders' CMakeLists.

# Compile a target's sources in batches ("unity" units): the headers of Qt, GoogleTest and the project are
# read once per batch instead of once per file, which is most of the build's time. CMake's own unity build
# includes the sources by their absolute paths, so in a checkout in another folder every unit would miss
# the compiler cache; these units include them by their path from the project's folder.
option(TAVRINE_UNITY "Compile each target's sources in batches" ON)
set(TAVRINE_UNITY_BATCH 8 CACHE STRING "Source files in one batch")

# The names a .cpp file declares at file scope (its own helpers, in an anonymous namespace or static, and
# its definitions of declared names), the names and namespaces it brings into the global one for the rest
# of its unit ("using namespace x;", "using x::y;"),
# and whether it defines macros, read from the lines that start in the first column. Two files of one unit
# must share no such name and open the same namespaces: otherwise one file's helper could silently become
# an overload in another, which compiles and calls the wrong function.
function(tavrine_file_scope_names path names_out usings_out macros_out)
    file(STRINGS "${path}" lines REGEX "^[A-Za-z_#]")
    set(names "")
    set(usings "")
    set(macros FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^#define ")
            set(macros TRUE)
        elseif(line MATCHES "^using (namespace )?([A-Za-z0-9_]*::[A-Za-z0-9_:]+|[A-Za-z0-9_]+);")
            list(APPEND usings "${CMAKE_MATCH_2}")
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
            get_source_file_property(options "${path}" COMPILE_OPTIONS)
            file(STRINGS "${path}" marks REGEX "#pragma GCC (push_options|target)|\\.moc\"|TAVRINE_OWN_UNIT")
            if(NOT options AND NOT marks)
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
                    if(n IN_LIST names_${id})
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
        endif()
        list(APPEND files_${chosen} "${relative}")
        list(APPEND names_${chosen} ${names})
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
