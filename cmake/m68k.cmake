find_program(M68K_GCC m68k-linux-gnu-gcc REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)

# add_m68k_binary(name SOURCES files... [FLAGS flags...] [ADDRESS address | SCRIPT linker-script])
#
# Makes the target `name`, which builds name.elf and the flat image name.bin in the current binary folder from
# freestanding C and assembly. Without a script the image is for ADDRESS (default 0) and starts with the section
# .text.entry, or else with the first source. Debian's libgcc, which is linked in, is 68020 code.
function(add_m68k_binary name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ADDRESS;SCRIPT" "SOURCES;FLAGS")
    set(stem ${CMAKE_CURRENT_BINARY_DIR}/${name})
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/m68k_flat.ld)
    if(arg_SCRIPT)
        cmake_path(ABSOLUTE_PATH arg_SCRIPT OUTPUT_VARIABLE script)
    endif()
    if(arg_ADDRESS)
        set(origin -Wl,-Ttext=${arg_ADDRESS})
    endif()

    set(objects)
    foreach(source IN LISTS arg_SOURCES)
        cmake_path(ABSOLUTE_PATH source)
        cmake_path(RELATIVE_PATH source OUTPUT_VARIABLE file)
        string(MAKE_C_IDENTIFIER ${file} file)
        set(object ${stem}.${file}.o)
        # Only the preprocessor reports what a source includes, and it skips plain .s files unless told.
        set(language assembler-with-cpp)
        if(source MATCHES "\\.c$")
            set(language c)
        endif()
        add_custom_command(
            OUTPUT ${object}
            COMMAND ${M68K_GCC} -ffreestanding -fno-pic -Wall -Wextra -Werror ${arg_FLAGS} -MMD -MF ${object}.d
                    -x ${language} -c ${source} -o ${object}
            DEPENDS ${source}
            DEPFILE ${object}.d
            VERBATIM)
        list(APPEND objects ${object})
    endforeach()

    add_custom_command(
        OUTPUT ${stem}.bin ${stem}.elf
        COMMAND ${M68K_GCC} ${arg_FLAGS} -nostdlib -static -T ${script} ${origin}
                -Wl,--build-id=none,--no-warn-rwx-segments,-z,noexecstack ${objects} -lgcc -o ${stem}.elf
        COMMAND ${M68K_OBJCOPY} -O binary ${stem}.elf ${stem}.bin
        DEPENDS ${objects} ${script}
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${stem}.bin)
endfunction()
