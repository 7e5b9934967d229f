/*
 * Builds the starting scene by joining fixed JSON text with two strings that the JSON library has
 * quoted and escaped.
 */
#include "tools/starting_scene.h"

#include <nlohmann/json.hpp>

namespace filigra::tools {

std::string StartingSceneText(const std::string& folder, const std::string& definition) {
    // A square cross-hatched on a pale background (the same angle in both sets gives lines
    // at right angles) and a line of three vertices below it.
    const std::string folderJson = nlohmann::json(folder).dump();
    // dump() adds the surrounding quotes and the escapes, so the text below puts none around the
    // value: a\b comes out as "a\\b". It throws on a string that is not valid UTF-8.
    const std::string definitionJson = nlohmann::json(definition).dump();
    // Each vertexCount is written by hand and has to follow its vertices list: 4 for the hatch, 3
    // for the line. The hatch reaches down to y 190 and the line's vertices start at y 220, which
    // leaves 30 between them, all within the 400 by 300 canvas.
    return "{\n"
           "  \"canvas\": { \"width\": 400, \"height\": 300, \"background\": [255, 255, 255] },\n"
           "  \"calls\": [\n"
           "    { \"call\": \"HatchingDraw\",\n"
           "      \"record\": { \"lineRed\": 0, \"lineGreen\": 0, \"lineBlue\": 160, "
           "\"passValue\": 0,\n"
           "                  \"vertices\": [[40, 30], [240, 30], [240, 190], [40, 190]], "
           "\"vertexCount\": 4,\n"
           "                  \"limitRect\": null,\n"
           "                  \"style1\": 1, \"width1\": 1, \"spacing1\": 10, \"angle1\": 45.0, "
           "\"scale1\": 1.0,\n"
           "                  \"style2\": 1, \"width2\": 1, \"spacing2\": 10, \"angle2\": 45.0, "
           "\"scale2\": 1.0,\n"
           "                  \"fillBackground\": 1, \"backRed\": 255, \"backGreen\": 250, "
           "\"backBlue\": 220 } },\n"
           "    { \"call\": \"KazariSenDraw\",\n"
           "      \"record\": { \"folder\": " +
           folderJson +
           ", \"lineRed\": 0, \"lineGreen\": 0, \"lineBlue\": 0,\n"
           "                  \"definitionMode\": 2, \"definitionName\": " +
           definitionJson +
           ", \"passValue\": 0,\n"
           "                  \"vertices\": [[40, 250], [200, 220], [360, 260]], "
           "\"vertexCount\": 3,\n"
           "                  \"patternLengthBase\": 40, \"bandWidthBase\": 20, "
           "\"limitRect\": null } }\n"
           "  ]\n"
           "}\n";
}

}  // namespace filigra::tools
