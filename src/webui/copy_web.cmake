# Copies the web client's sources from SRC into the build folder DST; folders are replaced whole
# so that a file removed from the sources does not linger in the build.
foreach(dir src public e2e bench)
  file(REMOVE_RECURSE ${DST}/${dir})
  if(IS_DIRECTORY ${SRC}/${dir})
    file(COPY ${SRC}/${dir} DESTINATION ${DST})
  endif()
endforeach()
foreach(f index.html tsconfig.json vite.config.ts vitest.config.ts vitest.e2e.config.ts eslint.config.js)
  file(COPY ${SRC}/${f} DESTINATION ${DST})
endforeach()
