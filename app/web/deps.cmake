# What the web build links, made for WebAssembly from Debian's own packages:
# the header-only libraries (glm, nlohmann-json, fmt, stb) are copied from
# where their -dev packages installed them, and Bullet and Dear ImGui are
# compiled from Debian's source packages of the same versions as the desktop
# build's, which `apt-get source` unpacks into this build folder (apt checks
# them against the suite's signed index). Nothing comes from anywhere else,
# and nothing of it is committed.
set(WEB_DEPS ${CMAKE_BINARY_DIR}/deps)
set(WEB_DEPS_INCLUDE ${WEB_DEPS}/include)
file(MAKE_DIRECTORY ${WEB_DEPS_INCLUDE})

foreach(dir glm nlohmann fmt stb)
  if(NOT IS_DIRECTORY /usr/include/${dir})
    message(FATAL_ERROR "web build: /usr/include/${dir} is missing; run scripts/setup")
  endif()
  if(NOT IS_DIRECTORY ${WEB_DEPS_INCLUDE}/${dir})
    file(COPY /usr/include/${dir} DESTINATION ${WEB_DEPS_INCLUDE})
  endif()
endforeach()
file(COPY /usr/include/sqlite3.h DESTINATION ${WEB_DEPS_INCLUDE})

# The source of the Debian package that installed `binary`, at its version,
# unpacked once into deps/src; the folder it made goes to `out`.
function(debian_source binary out)
  execute_process(COMMAND dpkg-query -W -f=\${source:Package}=\${source:Version} ${binary}
                  OUTPUT_VARIABLE source_at_version RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR source_at_version STREQUAL "")
    message(FATAL_ERROR "web build: the package ${binary} is not installed; run scripts/setup")
  endif()
  string(REGEX REPLACE "=.*" "" name "${source_at_version}")
  string(REGEX REPLACE "^[^=]*=([0-9]+:)?" "" version "${source_at_version}")
  # The unpacked folder is NAME-UPSTREAM (the Debian revision dropped).
  string(REGEX REPLACE "-[^-]*$" "" upstream "${version}")
  set(dir ${WEB_DEPS}/src/${name}-${upstream})
  if(NOT IS_DIRECTORY ${dir})
    file(MAKE_DIRECTORY ${WEB_DEPS}/src)
    message(STATUS "web build: apt-get source ${source_at_version}")
    execute_process(COMMAND apt-get source -q ${source_at_version} WORKING_DIRECTORY ${WEB_DEPS}/src
                    RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY ${dir})
      message(FATAL_ERROR
        "web build: `apt-get source ${source_at_version}` failed. It needs a deb-src line for this suite "
        "(scripts/setup adds one) and dpkg-dev.")
    endif()
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

add_library(web_deps_headers INTERFACE)
target_include_directories(web_deps_headers SYSTEM INTERFACE ${WEB_DEPS_INCLUDE})
target_compile_definitions(web_deps_headers INTERFACE FMT_HEADER_ONLY=1)
foreach(name glm::glm nlohmann_json::nlohmann_json fmt::fmt)
  add_library(${name} ALIAS web_deps_headers)
endforeach()

# Bullet, single precision like Debian's libbullet-dev (what the desktop
# build links): its three libraries, each from the one file that includes
# all of its sources.
debian_source(libbullet-dev BULLET_SOURCE)
add_library(web_bullet STATIC ${BULLET_SOURCE}/src/btLinearMathAll.cpp
                              ${BULLET_SOURCE}/src/btBulletCollisionAll.cpp
                              ${BULLET_SOURCE}/src/btBulletDynamicsAll.cpp)
target_include_directories(web_bullet SYSTEM PUBLIC ${BULLET_SOURCE}/src)
target_compile_options(web_bullet PRIVATE -w)
set(BULLET_INCLUDE_DIRS ${BULLET_SOURCE}/src)
set(BULLET_LIBRARIES web_bullet)

# Dear ImGui without a back end: the renderer draws its lists itself
# (engine/window/gl_renderer.cpp) and the page feeds it input.
debian_source(libimgui-dev IMGUI_SOURCE)
add_library(web_imgui STATIC ${IMGUI_SOURCE}/imgui.cpp ${IMGUI_SOURCE}/imgui_draw.cpp
                             ${IMGUI_SOURCE}/imgui_tables.cpp ${IMGUI_SOURCE}/imgui_widgets.cpp)
target_include_directories(web_imgui SYSTEM PUBLIC ${IMGUI_SOURCE})
target_compile_options(web_imgui PRIVATE -w)

# No SQLite: the page keeps the save in the browser's storage and opens its
# sessions with a save opener of its own, so nothing it links reaches the
# file store (engine/save, engine/headless/session_files.cpp). The file
# store's object is still compiled, against the header alone; should
# anything ever pull it in, the link fails on SQLite's missing functions.
add_library(web_sqlite_header INTERFACE)
target_link_libraries(web_sqlite_header INTERFACE web_deps_headers)
add_library(SQLite::SQLite3 ALIAS web_sqlite_header)
