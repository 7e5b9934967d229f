# Writes scenes of random hatch and decorative-line calls for comparing builds.
# Usage: awk -v out=DIR -v count=N -v seed=S -f generate_scenes.awk
# Decorative lines use the definitions in DIR/patterns/ (copies of examples/patterns/).
# A Park-Miller generator keeps the scenes the same with every awk.

function rnd(n) {  # an integer in 0 .. n-1
    state = (state * 16807) % 2147483647
    return state % n
}
function pick(list,    parts, k) {
    k = split(list, parts, " ")
    return parts[1 + rnd(k)]
}
function points(n, x0, x1, y0, y1,    i, s) {
    s = ""
    for (i = 0; i < n; i++) {
        s = s (i ? ", " : "") "[" (x0 + rnd(x1 - x0)) ", " (y0 + rnd(y1 - y0)) "]"
    }
    return "[" s "]"
}
function rect(    l, t) {
    if (rnd(3) == 0) return "null"
    l = rnd(900) - 100; t = rnd(700) - 100
    return "[" l ", " t ", " (l + rnd(900) - 100) ", " (t + rnd(700) - 100) "]"
}
function colour(prefix) {
    return "\"" prefix "Red\": " (rnd(320) - 30) ", \"" prefix "Green\": " (rnd(320) - 30) \
           ", \"" prefix "Blue\": " (rnd(320) - 30)
}
function angle() {
    if (rnd(2)) return pick("0 30 45 60 84 85 90 120 135 180 -45 270 360 12.5 89.99 0.001")
    return (rnd(72000) - 36000) / 100
}
function hatch(    n, s) {
    n = 3 + rnd(5)
    s = "{ \"call\": \"HatchingDraw\", \"record\": { " colour("line")
    s = s ", \"passValue\": " rnd(1000) ", \"vertices\": " points(n, -100, 1100, -100, 900)
    if (rnd(8) == 0) s = s ", \"vertexCount\": " rnd(3)
    s = s ", \"limitRect\": " rect()
    s = s ", \"style1\": " (rnd(8) - 1) ", \"width1\": " (rnd(6) - 1) \
          ", \"spacing1\": " (rnd(40) - 2) ", \"angle1\": " angle() \
          ", \"scale1\": " pick("0.5 1 1.5 2 3.25")
    s = s ", \"style2\": " (rnd(8) - 1) ", \"width2\": " (rnd(6) - 1) \
          ", \"spacing2\": " (rnd(40) - 2) ", \"angle2\": " angle() \
          ", \"scale2\": " pick("0.5 1 1.5 2 3.25")
    s = s ", \"fillBackground\": " rnd(2) ", " colour("back") " } }"
    return s
}
function kazarisen(    d, m, name, n, s) {
    d = pick("wave zigzag chain rails arrow braid beads scallop plain broken")
    m = pick("2 2 2 3 0 1005 2005 3005 4005 2")
    if (m == 2) name = (rnd(10) == 0 ? "missing" : d) ".KZS"
    else if (m == 3) name = d
    else if (m == 0) name = "patterns/" d ".KZS"
    else name = "5"
    n = 2 + rnd(5)
    s = "{ \"call\": \"KazariSenDraw\", \"record\": { \"folder\": \"patterns/\", " colour("line")
    s = s ", \"definitionMode\": " m ", \"definitionName\": \"" name "\""
    s = s ", \"passValue\": " rnd(1000)
    if (rnd(10) == 0) s = s ", \"vertices\": [[300, 300], [300, 300], [300, 300]]"
    else s = s ", \"vertices\": " points(n, 0, 1000, 0, 800)
    s = s ", \"patternLengthBase\": " (1 + rnd(90)) ", \"bandWidthBase\": " (1 + rnd(50))
    s = s ", \"limitRect\": " rect() " } }"
    return s
}
BEGIN {
    state = seed > 0 ? seed : 20240601
    for (f = 1; f <= count; f++) {
        file = sprintf("%s/generated-%02d.json", out, f)
        printf "{\n  \"calls\": [\n" > file
        calls = 4 + rnd(6)
        for (c = 0; c < calls; c++) {
            printf "    %s%s\n", (rnd(2) ? hatch() : kazarisen()), (c + 1 < calls ? "," : "") > file
        }
        printf "  ]\n}\n" > file
        close(file)
    }
}
