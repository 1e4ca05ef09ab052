# The user manual (two PDF editions made from docs/user_manual.md by a small Qt
# tool) and the licence texts (copied from the packages' Debian copyright
# files) become the "generated_docs" resource of the services library.

set(PELORIN_DOCS_DIR ${CMAKE_BINARY_DIR}/generated_docs)
file(MAKE_DIRECTORY ${PELORIN_DOCS_DIR}/licenses/packages)

add_executable(pelorin_user_manual_pdf tools/user_manual_pdf/main.cpp)
target_link_libraries(pelorin_user_manual_pdf PRIVATE Qt6::Gui)
set_target_properties(pelorin_user_manual_pdf PROPERTIES UNITY_BUILD OFF)

add_custom_command(
  OUTPUT ${PELORIN_DOCS_DIR}/user_manual.pdf ${PELORIN_DOCS_DIR}/user_manual_dark.pdf
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:pelorin_user_manual_pdf> ${CMAKE_SOURCE_DIR}/docs/user_manual.md ${PELORIN_DOCS_DIR}
  DEPENDS pelorin_user_manual_pdf ${CMAKE_SOURCE_DIR}/docs/user_manual.md
  COMMENT "Making the user manual's PDF editions")

set(PELORIN_DOCS_FILES user_manual.pdf user_manual_dark.pdf)
set(PELORIN_DOCS_DEPENDS ${PELORIN_DOCS_DIR}/user_manual.pdf ${PELORIN_DOCS_DIR}/user_manual_dark.pdf)

# Notices: the works named on the notices page. A package whose file is
# missing here is left out: its card says the text could not be loaded.
set(PELORIN_NOTICE_LICENCES
  noto_fonts            /usr/share/doc/fonts-noto-core/copyright
  material_icons        /usr/share/doc/fonts-material-design-icons-iconfont/copyright
  qcoro                 /usr/share/doc/libqcoro6core0/copyright
  nlohmann_json         /usr/share/doc/nlohmann-json3-dev/copyright
  geographiclib         /usr/share/doc/libgeographiclib-dev/copyright
  qtkeychain            /usr/share/doc/libqt6keychain1/copyright)
# Every package the program links, for its own package-licences page.
set(PELORIN_PACKAGE_LICENCES
  qt6-base              /usr/share/doc/libqt6core6/copyright
  qt6-svg               /usr/share/doc/libqt6svg6/copyright
  qt6-websockets        /usr/share/doc/libqt6websockets6/copyright
  qt6-connectivity      /usr/share/doc/libqt6bluetooth6/copyright
  qt6-positioning       /usr/share/doc/libqt6positioning6/copyright
  qtkeychain            /usr/share/doc/libqt6keychain1/copyright
  qcoro                 /usr/share/doc/libqcoro6core0/copyright
  geographiclib         /usr/share/doc/libgeographiclib23/copyright
  nlohmann-json         /usr/share/doc/nlohmann-json3-dev/copyright
  fontconfig            /usr/share/doc/libfontconfig1/copyright
  xcb                   /usr/share/doc/libxcb1/copyright)

function(pelorin_copy_licences subdir)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name source)
    if(EXISTS ${source})
      configure_file(${source} ${PELORIN_DOCS_DIR}/licenses/${subdir}${name}.txt COPYONLY)
      list(APPEND PELORIN_DOCS_FILES licenses/${subdir}${name}.txt)
      list(APPEND PELORIN_DOCS_DEPENDS ${PELORIN_DOCS_DIR}/licenses/${subdir}${name}.txt)
    endif()
  endwhile()
  set(PELORIN_DOCS_FILES ${PELORIN_DOCS_FILES} PARENT_SCOPE)
  set(PELORIN_DOCS_DEPENDS ${PELORIN_DOCS_DEPENDS} PARENT_SCOPE)
endfunction()
pelorin_copy_licences("" ${PELORIN_NOTICE_LICENCES})
pelorin_copy_licences("packages/" ${PELORIN_PACKAGE_LICENCES})

set(qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/assets\">\n")
foreach(f IN LISTS PELORIN_DOCS_FILES)
  string(APPEND qrc "    <file>${f}</file>\n")
endforeach()
string(APPEND qrc "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${PELORIN_DOCS_DIR}/generated_docs.qrc CONTENT "${qrc}")

add_custom_command(
  OUTPUT ${PELORIN_DOCS_DIR}/qrc_generated_docs.cpp
  COMMAND Qt6::rcc --name generated_docs -o ${PELORIN_DOCS_DIR}/qrc_generated_docs.cpp ${PELORIN_DOCS_DIR}/generated_docs.qrc
  DEPENDS ${PELORIN_DOCS_DEPENDS} ${PELORIN_DOCS_DIR}/generated_docs.qrc
  WORKING_DIRECTORY ${PELORIN_DOCS_DIR}
  COMMENT "Embedding the manual and the licence texts")
set_source_files_properties(${PELORIN_DOCS_DIR}/qrc_generated_docs.cpp PROPERTIES
  GENERATED ON SKIP_AUTOGEN ON SKIP_UNITY_BUILD_INCLUSION ON)
target_sources(pelorin_services PRIVATE ${PELORIN_DOCS_DIR}/qrc_generated_docs.cpp)
