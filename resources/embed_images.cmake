# cmake -DOUT=file.cpp -DFUNCTION=Name -DDIR=folder -P embed_images.cmake
# Writes a C++ file holding every icon_/bitmap_ picture of DIR and a table of them.
file(GLOB pictures ${DIR}/*.png)
list(SORT pictures)
set(arrays "")
set(rows "")
set(n 0)
foreach(p ${pictures})
  get_filename_component(name ${p} NAME_WE)
  if(NOT name MATCHES "^(icon|bitmap)_([0-9]+)_([0-9]+)x([0-9]+)$")
    message(FATAL_ERROR "${p}: name must be icon_<id>_<w>x<h>.png or bitmap_<id>_<w>x<h>.png")
  endif()
  set(kind ${CMAKE_MATCH_1})
  set(id ${CMAKE_MATCH_2})
  set(w ${CMAKE_MATCH_3})
  set(h ${CMAKE_MATCH_4})
  file(READ ${p} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const uint8_t k${name}[] = {\n${bytes}};\n")
  if(kind STREQUAL "icon")
    set(k gfx::ResourceKind::kIcon)
  else()
    set(k gfx::ResourceKind::kBitmap)
  endif()
  string(APPEND rows "    {${id}, ${k}, ${w}, ${h}, k${name}},\n")
  math(EXPR n "${n} + 1")
endforeach()
if(n EQUAL 0)
  set(table "  return {};\n")
else()
  set(table "  static const gfx::ResourceImage kTable[] = {\n${rows}  };\n  return kTable;\n")
endif()
file(WRITE ${OUT}.new "// Generated from the pictures in ${DIR}; do not edit.
#include <cstdint>

#include \"resources/images.h\"

namespace resources {
namespace {
${arrays}}  // namespace

gfx::ResourceTable ${FUNCTION}() {
${table}}

}  // namespace resources
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
