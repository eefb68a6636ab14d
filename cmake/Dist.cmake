# The program folder a user copies to Windows, and a zip of it:
#   cmake --build --preset windows --target dist
# It holds the launcher and its password-prompt copy, the application library, the sample
# stream demo.ts, the camera media source and its setup program, and the README; each folder's
# CMakeLists adds its files with install().
if(WIN32)
  set(VL_DIST_DIR ${CMAKE_SOURCE_DIR}/dist/Vistrel-x64)
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VL_DIST_DIR} ${CMAKE_SOURCE_DIR}/dist/Vistrel-x64.zip
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${VL_DIST_DIR} --strip
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_SOURCE_DIR}/dist ${CMAKE_COMMAND} -E tar cf Vistrel-x64.zip --format=zip Vistrel-x64
    COMMENT "Program folder dist/Vistrel-x64 and dist/Vistrel-x64.zip"
    VERBATIM)
  add_dependencies(dist Vistrel VistrelAskPass Vistrel.Native Vistrel.Camera Vistrel.CameraSetup vl_demo_stream)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
endif()
