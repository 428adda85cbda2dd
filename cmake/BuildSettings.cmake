# Settings of the build. Values that differ per deployment (backend address, keys, update
# server) come from the CMake cache; nothing is read from the environment at run time.
set(TUNDRO_BACKEND_URL "http://127.0.0.1:54321" CACHE STRING "Base URL of the hosted backend")
set(TUNDRO_BACKEND_ANON_KEY "" CACHE STRING "Anonymous (public) key of the hosted backend")
set(TUNDRO_UPDATE_BASE_URL "https://updates.tundro.app" CACHE STRING "Base URL of the update server")
set(TUNDRO_PASSWORD_RESET_URL "https://tundro.app/customer/reset-password" CACHE STRING
    "Web page the password-reset mail points to")
set(TUNDRO_UPDATE_IMAGE_NAME "morlek-update.dmg" CACHE STRING "File name of the downloaded update image")
set(TUNDRO_TIME_SERVER_1 "https://www.google.com" CACHE STRING "First web server whose Date header gives trusted time")
set(TUNDRO_TIME_SERVER_2 "https://www.cloudflare.com" CACHE STRING "Second web server whose Date header gives trusted time")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.cpp.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.cpp @ONLY)
