# The browser build's libraries, under the names the native build finds them by, so the folder
# libraries link the same way on both. Bullet and SQLite are compiled here from the Debian source
# packages that cmake/web/fetch-sources.sh put into SR_WEB_DEPS; glm, nlohmann-json and stb are
# Debian's header-only packages; GLFW, WebGL 2 and OpenAL are Emscripten's own.
if(NOT SR_WEB_DEPS OR NOT EXISTS ${SR_WEB_DEPS}/sqlite-amalgamation/sqlite3.c)
  message(FATAL_ERROR "SR_WEB_DEPS must hold the fetched sources (run ./dev web)")
endif()
file(GLOB bullet_src LIST_DIRECTORIES true ${SR_WEB_DEPS}/bullet-3.24*)
if(NOT bullet_src)
  message(FATAL_ERROR "${SR_WEB_DEPS} has no bullet-3.24 source")
endif()

# Optimised across the whole program, Bullet and SQLite included: in the browser, calls between
# libraries cost as much as the work in small functions (about a tenth of the run time).
add_compile_options(-flto)
add_link_options(-flto)

# Debian's header-only packages, seen through a folder of their own: /usr/include as a whole
# would put the system's C headers before Emscripten's.
set(sr_headers ${CMAKE_BINARY_DIR}/debian-headers)
file(MAKE_DIRECTORY ${sr_headers})
foreach(dir glm nlohmann stb)
  if(NOT EXISTS ${sr_headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${sr_headers}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${sr_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${sr_headers})

# Bullet as Debian builds it (single precision, no SIMD on this target), from its unity sources.
add_library(sr_bullet3 STATIC
  ${bullet_src}/src/btLinearMathAll.cpp
  ${bullet_src}/src/btBulletCollisionAll.cpp
  ${bullet_src}/src/btBulletDynamicsAll.cpp)
target_include_directories(sr_bullet3 SYSTEM PUBLIC ${bullet_src}/src)
target_compile_options(sr_bullet3 PRIVATE -w)
set(BULLET_INCLUDE_DIRS ${bullet_src}/src)
set(BULLET_LIBRARIES sr_bullet3)

# SQLite: one thread, no loadable extensions (the browser has neither).
add_library(sr_sqlite3 STATIC ${SR_WEB_DEPS}/sqlite-amalgamation/sqlite3.c)
target_include_directories(sr_sqlite3 SYSTEM PUBLIC ${SR_WEB_DEPS}/sqlite-amalgamation)
target_compile_definitions(sr_sqlite3 PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_DEPRECATED)
target_compile_options(sr_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS sr_sqlite3)

add_library(sr_web_threads INTERFACE)  # no threads in the game; the name keeps the links alike
add_library(Threads::Threads ALIAS sr_web_threads)

# The window, WebGL 2 and sound: Emscripten's GLFW, GL and OpenAL libraries.
add_library(PkgConfig::GLFW3 INTERFACE IMPORTED)
target_link_options(PkgConfig::GLFW3 INTERFACE -sUSE_GLFW=3)
add_library(PkgConfig::GLESV2 INTERFACE IMPORTED)
target_link_options(PkgConfig::GLESV2 INTERFACE -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
add_library(PkgConfig::OPENAL INTERFACE IMPORTED)
target_link_options(PkgConfig::OPENAL INTERFACE -lopenal)
set(GLFW3_FOUND TRUE)
set(GLESV2_FOUND TRUE)
set(OPENAL_FOUND TRUE)

# Emscripten's C++ library has <coroutine> only as <experimental/coroutine>.
include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/src/platform/web/include)
add_compile_options(-Wno-deprecated-experimental-coroutine)

# JSON errors are caught as exceptions; Emscripten catches none unless asked. WebAssembly's own
# exceptions cost nothing until one is thrown; Emscripten's older ones, made in JavaScript, send
# every call that might throw through a JavaScript trampoline (SR_WEB_JS_EXCEPTIONS, for measuring).
option(SR_WEB_EXCEPTIONS "catch C++ exceptions in the browser build" ON)
option(SR_WEB_JS_EXCEPTIONS "catch them through JavaScript instead of WebAssembly's own" OFF)
if(SR_WEB_EXCEPTIONS AND SR_WEB_JS_EXCEPTIONS)
  add_compile_options(-fexceptions)
  add_link_options(-fexceptions)
elseif(SR_WEB_EXCEPTIONS)
  add_compile_options(-fwasm-exceptions)
  add_link_options(-fwasm-exceptions)
endif()

# WebAssembly's 128-bit vectors: the compiler runs neighbouring float operations four wide, each
# lane the same IEEE operation as the scalar code, so every result is the same bit for bit
# (SR_WEB_SIMD=OFF builds without, for measuring).
option(SR_WEB_SIMD "use WebAssembly SIMD" ON)
if(SR_WEB_SIMD)
  add_compile_options(-msimd128)
  add_link_options(-msimd128)
endif()
