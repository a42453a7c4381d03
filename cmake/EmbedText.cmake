# Run as a script (cmake -P) by a build step: writes OUTPUT, a C++ source
# that defines the std::string_view NAMESPACE::NAME as the bytes of INPUT.
# The bytes go in as numbers, so that no content can end the literal early.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" "'\\\\x\\1'," bytes "${hex}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
  "// Made by the build from ${input_name}; edit that instead.\n"
  "#include <string_view>\n\n"
  "namespace ${NAMESPACE} {\n"
  "namespace {\n"
  "constexpr char kBytes[] = {${bytes}'\\0'};\n"
  "}\n"
  "extern const std::string_view ${NAME}(kBytes, sizeof kBytes - 1);\n"
  "}  // namespace ${NAMESPACE}\n")
