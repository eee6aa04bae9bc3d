# The page's content package file by file, in the order of their names, as an emcc response
# file: Emscripten packs a folder in the order the file system lists it, which differs from one
# file system to the next, and the same sources must give the same bytes. Whatever lands in the
# content folder is packed.
#   cmake -DDIR=content -DOUT=page-preload.rsp -P PreloadList.cmake
file(GLOB_RECURSE files RELATIVE ${DIR} ${DIR}/*)
list(REMOVE_ITEM files stamp)
list(SORT files)
set(args "")
foreach(f ${files})
  string(APPEND args "--preload-file '${DIR}/${f}@/content/${f}'\n")
endforeach()
file(WRITE ${OUT} "${args}")
