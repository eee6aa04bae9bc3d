# The browser build's programs: the command-line program for Node (the same commands as the
# native one, on the real file system) and the page.

target_link_options(squish-run PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1 -sINITIAL_MEMORY=64MB)

# The content packed beside the page: the configuration, the locale tables and the fonts (the
# Latin one and those cut for the tables that need their own, cmake/fonts/).
set(content_dir ${CMAKE_BINARY_DIR}/content)
file(GLOB_RECURSE content_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*.json)
add_custom_command(OUTPUT ${content_dir}/stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${content_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets ${content_dir}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${content_dir}/README.md
  COMMAND ${CMAKE_COMMAND} -E make_directory ${content_dir}/fonts
  COMMAND ${CMAKE_COMMAND} -E copy ${SR_LATIN_FONT} ${content_dir}/fonts/latin.ttf
  COMMAND ${CMAKE_COMMAND} -E copy ${sr_font_files} ${content_dir}/fonts/
  COMMAND ${CMAKE_COMMAND} -DDIR=${content_dir} -DOUT=${CMAKE_BINARY_DIR}/page-preload.rsp
    -P ${CMAKE_SOURCE_DIR}/cmake/web/PreloadList.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${content_dir}/stamp
  DEPENDS ${content_files} ${SR_LATIN_FONT} ${sr_font_files}
  COMMENT "Gathering the page's content")
add_custom_target(sr_page_content DEPENDS ${content_dir}/stamp)

file(GLOB page_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/page/*.cpp)
add_executable(squish-run-page ${page_srcs})
target_link_libraries(squish-run-page PRIVATE sr_app sr_web)
add_dependencies(squish-run-page sr_page_content)
set_target_properties(squish-run-page PROPERTIES OUTPUT_NAME game RUNTIME_OUTPUT_DIRECTORY ${SR_WEB_SITE}
  LINK_DEPENDS ${content_dir}/stamp)
target_link_options(squish-run-page PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -lidbfs.js -sFORCE_FILESYSTEM=1 "-sEXPORTED_RUNTIME_METHODS=['UTF8ToString','ccall']"
  @${CMAKE_BINARY_DIR}/page-preload.rsp)
add_custom_command(TARGET squish-run-page POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/index.html ${SR_WEB_SITE}/index.html)
# The same sources give the same bytes (see SteadyPackage.cmake).
add_custom_command(TARGET squish-run-page POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DJS=${SR_WEB_SITE}/game.js -DDATA=${SR_WEB_SITE}/game.data
    -P ${CMAKE_SOURCE_DIR}/cmake/web/SteadyPackage.cmake)
