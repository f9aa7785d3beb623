# The page libraries the host serves under ":/external/": the pinned npm
# packages of package-lock.json (installed into the build folder when the
# lock file changes), Debian's libjs-* packages, Qt's own qwebchannel.js
# copied out of the web-channel library, and the host's spinner pictures
# drawn with ffmpeg. Gives host_pagelib_sources, the
# compiled resources (included by the host's CMakeLists.txt).
set(pagelibs_bin ${CMAKE_CURRENT_BINARY_DIR}/pagelibs)
find_program(NPM npm REQUIRED)
set(npm_dir ${pagelibs_bin}/npm)
set(npm_stamp ${npm_dir}/installed.lock.json)
file(SHA256 ${CMAKE_CURRENT_LIST_DIR}/package-lock.json lock_hash)
set(installed_hash "")
if(EXISTS ${npm_stamp})
  file(SHA256 ${npm_stamp} installed_hash)
endif()
if(NOT lock_hash STREQUAL installed_hash)
  file(MAKE_DIRECTORY ${npm_dir})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/package.json ${npm_dir}/package.json COPYONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/package-lock.json ${npm_dir}/package-lock.json COPYONLY)
  message(STATUS "Installing the pinned page libraries (npm ci)")
  execute_process(COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund --prefer-offline
    WORKING_DIRECTORY ${npm_dir} RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_VARIABLE npm_error)
  if(NOT npm_result EQUAL 0)
    message(FATAL_ERROR "npm ci of the page libraries failed: ${npm_error}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/package-lock.json ${npm_stamp} COPYONLY)
endif()

set(debian_js /usr/share/javascript)
# alias (under ":/") and file
set(pagelibs
  external/jquery/jquery-2.1.1.min.js ${npm_dir}/node_modules/jquery/dist/jquery.min.js
  external/jquery/jquery-2.1.1.js ${npm_dir}/node_modules/jquery/dist/jquery.js
  external/jquery.alphanum/jquery.alphanum.js ${npm_dir}/node_modules/jquery.alphanum/jquery.alphanum.js
  external/interact/interact.min.js ${npm_dir}/node_modules/interact.js/dist/interact.min.js
  external/hlsjs/hls.min.js ${npm_dir}/node_modules/hls.js/dist/hls.min.js
  external/jquery-ui/jquery-ui.min.js ${debian_js}/jquery-ui/jquery-ui.min.js
  external/lodash/lodash.min.js ${debian_js}/lodash/lodash.min.js
  external/moment/moment-with-locales.min.js ${debian_js}/moment/moment-with-locales.min.js
  external/sortable/Sortable.min.js ${debian_js}/sortable/Sortable.min.js
  external/qt/qwebchannel.js ${pagelibs_bin}/qwebchannel.js)

add_executable(copy_qt_resource ${CMAKE_CURRENT_LIST_DIR}/copy_qt_resource.cpp)
target_link_libraries(copy_qt_resource PRIVATE Qt5::Core)
find_file(QT_WEBCHANNEL_LIBRARY NAMES libQt5WebChannel.so.5 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} REQUIRED)
add_custom_command(OUTPUT ${pagelibs_bin}/qwebchannel.js
  COMMAND copy_qt_resource ${QT_WEBCHANNEL_LIBRARY} :/qtwebchannel/qwebchannel.js ${pagelibs_bin}/qwebchannel.js
  DEPENDS copy_qt_resource VERBATIM)

# The spinners: a ring whose brightness runs once round it, turned by a
# thirtieth of a turn per frame; 30 frames of 16 pixels and a looping
# 150-pixel GIF, white on transparent.
find_program(FFMPEG ffmpeg REQUIRED)
set(spinner_alpha "if(between(hypot(X-(W-1)/2,Y-(H-1)/2),W*0.25,W*0.47),255*mod(atan2(Y-(H-1)/2,X-(W-1)/2)-N*2*PI/30+8*PI,2*PI)/(2*PI),0)")
set(spinner_frames "")
foreach(i RANGE 0 29)
  list(APPEND spinner_frames ${pagelibs_bin}/images/16x16_spinner_${i}.png)
  list(APPEND pagelibs external/images/16x16_spinner_${i}.png ${pagelibs_bin}/images/16x16_spinner_${i}.png)
endforeach()
list(APPEND pagelibs external/images/loading-animation-150-white.gif ${pagelibs_bin}/images/loading-animation-150-white.gif)
# The same animation is the cloud-media loader the player page shows under
# a photo or sequence still on its way.
list(APPEND pagelibs kavro/images/cloud_media_loader.gif ${pagelibs_bin}/images/loading-animation-150-white.gif)
add_custom_command(OUTPUT ${spinner_frames} ${pagelibs_bin}/images/loading-animation-150-white.gif
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pagelibs_bin}/images
  COMMAND ${FFMPEG} -loglevel error -y -f lavfi
          -i "color=c=white:s=16x16:r=30:d=1,format=rgba,geq=r=255:g=255:b=255:a='${spinner_alpha}'"
          -frames:v 30 -start_number 0 ${pagelibs_bin}/images/16x16_spinner_%d.png
  COMMAND ${FFMPEG} -loglevel error -y -f lavfi
          -i "color=c=white:s=150x150:r=30:d=1,format=rgba,geq=r=255:g=255:b=255:a='${spinner_alpha}'"
          -vf palettegen=reserve_transparent=1 ${pagelibs_bin}/images/palette.png
  COMMAND ${FFMPEG} -loglevel error -y -f lavfi
          -i "color=c=white:s=150x150:r=30:d=1,format=rgba,geq=r=255:g=255:b=255:a='${spinner_alpha}'"
          -i ${pagelibs_bin}/images/palette.png -lavfi paletteuse
          -frames:v 30 -loop 0 ${pagelibs_bin}/images/loading-animation-150-white.gif
  VERBATIM)

set(qrc "<RCC>\n  <qresource prefix=\"/\">\n")
set(files "")
list(LENGTH pagelibs n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET pagelibs ${i} alias)
  list(GET pagelibs ${j} f)
  string(APPEND qrc "    <file alias=\"${alias}\">${f}</file>\n")
  list(APPEND files ${f})
endforeach()
string(APPEND qrc "  </qresource>\n</RCC>\n")
set(qrc_file ${pagelibs_bin}/host_pagelibs.qrc)
file(CONFIGURE OUTPUT ${qrc_file} CONTENT "${qrc}")
set(out ${pagelibs_bin}/qrc_host_pagelibs.cpp)
add_custom_command(OUTPUT ${out}
  COMMAND Qt5::rcc --name host_pagelibs --output ${out} ${qrc_file}
  DEPENDS ${qrc_file} ${files} VERBATIM)
set(host_pagelib_sources ${out})
