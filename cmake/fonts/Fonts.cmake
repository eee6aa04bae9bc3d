# The fonts the texts are drawn in. The Latin and Cyrillic one is Debian's DejaVu Sans Bold as it
# stands; a language whose script that lacks gets a font of its own, cut from Debian's Noto Sans
# CJK Bold to the characters of its locale table (so a changed table is a new font at the next
# build) by fonttools' pyftsubset, its cubic outlines then made quadratic (quadratic.py) for the
# distance-field baker. They go to fonts/ in the build folder, where the program finds them
# (FontMetrics::PathsFor); the page packs them with its content.
set(SR_FONT_DIR ${CMAKE_BINARY_DIR}/fonts)
set(SR_LATIN_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(SR_CJK_FONT /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc)
# Each table that needs a font of its own, and the face of the collection that draws its
# characters as its readers expect them (Han characters differ in detail between the regions).
set(SR_SCRIPT_FONTS ja:0 ko:1 zh-Hans:2)

find_program(SR_PYFTSUBSET pyftsubset NO_CMAKE_FIND_ROOT_PATH)
# Debian's own interpreter, the one that has its fonttools.
set(SR_FONT_PYTHON /usr/bin/python3)
foreach(need ${SR_LATIN_FONT} ${SR_CJK_FONT} ${SR_PYFTSUBSET} ${SR_FONT_PYTHON})
  if(NOT EXISTS ${need})
    message(FATAL_ERROR "The fonts need Debian's fonts-dejavu-core, fonts-noto-cjk and fonttools "
      "(${need} is missing); ./dev installs them")
  endif()
endforeach()

set(sr_font_files)
foreach(entry ${SR_SCRIPT_FONTS})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 language)
  list(GET parts 1 face)
  set(table ${CMAKE_SOURCE_DIR}/assets/locale/${language}.json)
  set(text ${SR_FONT_DIR}/${language}.txt)
  set(cut ${SR_FONT_DIR}/${language}.otf)
  set(font ${SR_FONT_DIR}/${language}.ttf)
  # No layout tables, vertical metrics or hinting (the atlas uses none of them); the licence's
  # name entries stay with the font.
  add_custom_command(OUTPUT ${font}
    COMMAND ${CMAKE_COMMAND} -DTABLE=${table} -DOUT=${text} -P ${CMAKE_SOURCE_DIR}/cmake/fonts/TableText.cmake
    COMMAND ${SR_PYFTSUBSET} ${SR_CJK_FONT} --font-number=${face} --text-file=${text} --output-file=${cut}
      --layout-features= --drop-tables+=GSUB,GPOS,GDEF,BASE,vhea,vmtx,VORG --no-hinting --desubroutinize
      --name-IDs=0,1,2,3,4,5,6,13,14 --notdef-outline
    COMMAND ${SR_FONT_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/fonts/quadratic.py ${cut} ${font}
    DEPENDS ${table} ${SR_CJK_FONT} ${CMAKE_SOURCE_DIR}/cmake/fonts/TableText.cmake
      ${CMAKE_SOURCE_DIR}/cmake/fonts/quadratic.py
    COMMENT "Cutting the ${language} font to its table's characters"
    VERBATIM)
  list(APPEND sr_font_files ${font})
endforeach()
add_custom_target(sr_fonts ALL DEPENDS ${sr_font_files})
