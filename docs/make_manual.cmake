# The manual as the packages carry it: manual.html, its style inside, and the pictures in
# images/, drawn by corvane-snapshot (the overview numbered).
#   cmake -DSNAPSHOT=<corvane-snapshot> -DCONVERT=<convert> -DPANDOC=<pandoc> -DFONT=<ttf>
#         -DVERSION=x.y.z -DSOURCE=<manual.md> -DSTYLE=<manual.css> -DOUT=<folder> -P this file
cmake_minimum_required(VERSION 3.25)

set(images ${OUT}/images)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${images})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${err}")
  endif()
endfunction()

set(cloudy --set mode=cloudy --set bloom=65 --set drift=32 --set decay=3.4 --set pre-delay=28)
run(${SNAPSHOT} ${images}/plain-overview.png --scale 1.5 ${cloudy})
run(${SNAPSHOT} ${images}/eclipse-drawer.png --drawer open --set mode=eclipse --set decay=4.2
    --set mix=45 --set "dual horizon=35" --set freeze=on --set replace=18)
run(${SNAPSHOT} ${images}/presets.png --presets factory ${cloudy})

# Numbered marks on the overview, in layout units (the picture is drawn at scale 1.5).
set(marks "1:92,92" "2:700,44" "3:395,100" "4:400,392" "5:760,392" "6:28,425" "7:372,470"
          "8:812,525" "9:986,537")
set(draw "")
foreach(mark ${marks})
  string(REGEX MATCH "^([0-9]+):([0-9]+),([0-9]+)$" _ "${mark}")
  math(EXPR x "${CMAKE_MATCH_2} * 3 / 2")
  math(EXPR y "${CMAKE_MATCH_3} * 3 / 2")
  math(EXPR edge "${x} + 17")
  math(EXPR tx "${x} - 7")
  math(EXPR ty "${y} + 9")
  list(APPEND draw -fill "#c8442f" -stroke "#fff6e8" -strokewidth 3
       -draw "circle ${x},${y} ${edge},${y}"
       -fill "#fff6e8" -stroke none -draw "text ${tx},${ty} '${CMAKE_MATCH_1}'")
endforeach()
# No time stamps in the file: the same build gives the same bytes.
run(${CONVERT} ${images}/plain-overview.png -font ${FONT} -pointsize 26 ${draw}
    -define png:exclude-chunks=date,time +set date:create +set date:modify
    ${images}/overview.png)
file(REMOVE ${images}/plain-overview.png)

configure_file(${SOURCE} ${OUT}/manual.md @ONLY)
file(READ ${STYLE} css)
file(WRITE ${OUT}/style.html "<style>\n${css}</style>\n")
run(${CMAKE_COMMAND} -E chdir ${OUT} ${PANDOC} --standalone
    -H ${OUT}/style.html --toc --toc-depth=2 -f markdown -t html5 -o manual.html manual.md)
file(REMOVE ${OUT}/manual.md ${OUT}/style.html)
