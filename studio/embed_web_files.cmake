# Writes OUTPUT: a C++ source whose BuiltInWebFiles() gives every file of WEB_DIR with
# its content type.
file(GLOB files RELATIVE ${WEB_DIR} ${WEB_DIR}/*)
list(SORT files)
set(body "")
set(index 0)
foreach(name IN LISTS files)
  file(READ ${WEB_DIR}/${name} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  if(name MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  elseif(name MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  elseif(name MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(name MATCHES "\\.svg$")
    set(type "image/svg+xml")
  else()
    set(type "application/octet-stream")
  endif()
  string(APPEND body "    static const char f${index}[] = {${bytes} 0};\n")
  string(APPEND body "    files[\"${name}\"] = {\"${type}\", std::string(f${index}, sizeof f${index} - 1)};\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT} "// Generated from studio/web by embed_web_files.cmake.
#include \"studio/web_files.h\"

namespace filigra::studio {

std::map<std::string, WebFile> BuiltInWebFiles() {
    std::map<std::string, WebFile> files;
${body}    return files;
}

}  // namespace filigra::studio
")
