# cmake -DRSVG_CONVERT=... -DICONS=data/icons -DOUT=dir -P icons_match_svg.cmake: every PNG kept beside
# the icon's SVG is what rsvg-convert renders of the SVG at its size, byte for byte, so that a
# changed SVG cannot ship with the old PNGs.
file(GLOB pngs RELATIVE ${ICONS} ${ICONS}/*x*/quorvel-tool1.png)
if(NOT pngs)
  message(FATAL_ERROR "no PNG of the icon in ${ICONS}")
endif()
file(MAKE_DIRECTORY ${OUT})
foreach(png IN LISTS pngs)
  string(REGEX REPLACE "x.*" "" size ${png})
  set(rendered ${OUT}/${size}.png)
  execute_process(COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${rendered}
    ${ICONS}/quorvel-tool1.svg COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${rendered} ${ICONS}/${png} RESULT_VARIABLE differs)
  if(differs)
    message(SEND_ERROR "${png} is not the SVG rendered at ${size} pixels; render it anew:\n"
      "  rsvg-convert --width=${size} --height=${size} --output=data/icons/${png} data/icons/quorvel-tool1.svg")
  endif()
endforeach()
