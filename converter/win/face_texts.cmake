# face_texts.h from face_texts.txt: its quoted texts, the characters the
# window may show, as one UTF-8 string for the program to test a face with.
#   cmake -DIN=face_texts.txt -DOUT=face_texts.h -P face_texts.cmake
file(READ ${IN} text)
string(REGEX MATCHALL "\"[^\"]*\"" quoted "${text}")
list(JOIN quoted " " joined)
file(WRITE ${OUT}.part "#pragma once\n// Made from face_texts.txt by face_texts.cmake.\ninline constexpr char face_texts[] = ${joined};\n")
file(COPY_FILE ${OUT}.part ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.part)
