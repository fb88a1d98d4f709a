# find_package(facetor): the imported targets facetor::string (the text module) and
# facetor::core (the conversion core, which links facetor::string).
include(${CMAKE_CURRENT_LIST_DIR}/facetor-targets.cmake)
