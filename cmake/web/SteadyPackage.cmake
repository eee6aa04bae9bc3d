# The page's loader as the same sources always give it: Emscripten writes a random id of the
# content package and the package's full path on the build machine into game.js, so every build
# would be new to the service worker (a new cache, every file fetched again). The id becomes a hash
# of the package's bytes and the path the package's own name; neither is read by anything else.
#   cmake -DJS=.../game.js -DDATA=.../game.data -P SteadyPackage.cmake
file(READ ${JS} js)
file(SHA256 ${DATA} hash)
string(SUBSTRING ${hash} 0 8 a)
string(SUBSTRING ${hash} 8 4 b)
string(SUBSTRING ${hash} 12 4 c)
string(SUBSTRING ${hash} 16 4 d)
string(SUBSTRING ${hash} 20 12 e)
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${a}-${b}-${c}-${d}-${e}\"" steady "${js}")
get_filename_component(name ${DATA} NAME)
string(REPLACE "\"${DATA}\"" "\"${name}\"" steady "${steady}")
string(REPLACE "\"datafile_${DATA}\"" "\"datafile_${name}\"" steady "${steady}")
if(NOT steady STREQUAL js)
  file(WRITE ${JS} "${steady}")
endif()
