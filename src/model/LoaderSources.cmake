# The glTF loader's own sources: the game's model library and the fuzzing build (fuzz/) both
# compile exactly this list. Included from either project; paths are relative to this file.
set(HENWARDEN_MODEL_LOADER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Animation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GltfAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageDecode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelFileSandbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrimitiveCompletion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Skeleton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinLoader.cpp)
