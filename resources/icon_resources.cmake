# Writes the resource script for the program file's icon from the window's own ICO,
# so the icon group and icon 30001 cannot drift from it.
#   cmake -DICO=velmora.ico -DOUT=velmora_icon.rc -P icon_resources.cmake
# The icon group entry takes width, height, colour count and size from the ICO's
# directory entry, and planes and bit count from the image's own bitmap header (the
# directory entry of this ICO stores 0 for both).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ICO OR NOT DEFINED OUT)
  message(FATAL_ERROR "usage: cmake -DICO=<file.ico> -DOUT=<file.rc> -P icon_resources.cmake")
endif()
set(icon_id 30001)

file(READ "${ICO}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR file_size "${hex_len} / 2")

function(fail what)
  message(FATAL_ERROR "${ICO}: ${what}")
endfunction()

# Little-endian unsigned field of `width` bytes at byte `pos`.
function(read_le out pos width)
  math(EXPR end "${pos} + ${width}")
  if(end GREATER file_size)
    fail("ends at byte ${file_size}, expected ${width} more bytes at byte ${pos}")
  endif()
  set(value 0)
  math(EXPR i "${width} - 1")
  while(i GREATER_EQUAL 0)
    math(EXPR at "(${pos} + ${i}) * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "(${value} << 8) + 0x${byte}")
    math(EXPR i "${i} - 1")
  endwhile()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

read_le(reserved 0 2)
read_le(type 2 2)
read_le(count 4 2)
if(NOT reserved EQUAL 0 OR NOT type EQUAL 1)
  fail("not an icon file (byte 0: expected reserved 0 and type 1)")
endif()
if(NOT count EQUAL 1)
  fail("holds ${count} images at byte 4, expected exactly 1")
endif()

read_le(width 6 1)
read_le(height 7 1)
read_le(colours 8 1)
read_le(entry_reserved 9 1)
read_le(size 14 4)
read_le(offset 18 4)
math(EXPR image_end "${offset} + ${size}")
if(offset LESS 22 OR NOT image_end EQUAL file_size)
  fail("image of ${size} bytes at byte ${offset} (entry at byte 6) does not end the file of ${file_size} bytes")
endif()
if(size LESS 40)
  fail("image at byte ${offset} is ${size} bytes, too short for a bitmap header")
endif()
read_le(header_size ${offset} 4)
if(NOT header_size EQUAL 40)
  fail("image at byte ${offset}: expected a 40-byte bitmap header, found size ${header_size}")
endif()
math(EXPR planes_at "${offset} + 12")
math(EXPR bits_at "${offset} + 14")
read_le(planes ${planes_at} 2)
read_le(bits ${bits_at} 2)
math(EXPR odd "${size} % 2")
if(size GREATER 65535 OR odd)
  fail("image of ${size} bytes at byte ${offset}: expected an even size below 64 KiB")
endif()

function(word out lo hi)
  math(EXPR v "(${hi} << 8) | ${lo}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" digits "${v}")
  string(LENGTH "${digits}" n)
  while(n LESS 4)
    string(PREPEND digits "0")
    math(EXPR n "${n} + 1")
  endwhile()
  set(${out} "0x${digits}" PARENT_SCOPE)
endfunction()

# Icon group: reserved, type, count, then one 14-byte entry.
word(w0 ${width} ${height})
word(w1 ${colours} ${entry_reserved})
math(EXPR size_lo "${size} & 0xffff")
math(EXPR size_hi "${size} >> 16")
set(group "0x0000, 0x0001, 0x0001, ${w0}, ${w1}, ${planes}, ${bits}, ${size_lo}, ${size_hi}, ${icon_id}")

# Icon image: the ICO's bytes from `offset` to its end, as 16-bit words.
set(lines "")
set(line "")
set(n_words 0)
math(EXPR last "${file_size} - 1")
foreach(pos RANGE ${offset} ${last} 2)
  math(EXPR at "${pos} * 2")
  string(SUBSTRING "${hex}" ${at} 4 pair)
  string(SUBSTRING "${pair}" 0 2 lo)
  string(SUBSTRING "${pair}" 2 2 hi)
  string(APPEND line "0x${hi}${lo},")
  math(EXPR n_words "${n_words} + 1")
  if(n_words EQUAL 12)
    string(APPEND lines "  ${line}\n")
    set(line "")
    set(n_words 0)
  endif()
endforeach()
string(APPEND lines "  ${line}\n")
string(REGEX REPLACE ",\n$" "\n" lines "${lines}")

file(WRITE "${OUT}.tmp"
"// Generated from ${ICO} by icon_resources.cmake; do not edit.
LANGUAGE 0, 0

1 14
BEGIN
  ${group}
END

${icon_id} 3
BEGIN
${lines}END
")
file(RENAME "${OUT}.tmp" "${OUT}")
