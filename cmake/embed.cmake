# vantle_embed(<target> DIR <folder> NAMESPACE <ns> FUNCTION <fn> [DEPENDS <targets or files>...])
# Compiles every file below <folder> into <target> as a read-only file tree, reachable as
# `const vantle::embed::Tree& <ns>::<fn>()` (declare it where it is used). Files added, changed or
# removed below the folder regenerate the table on the next build. DEPENDS names what produces
# the folder when it is itself built (the web client bundle).
function(vantle_embed target)
  cmake_parse_arguments(ARG "" "DIR;NAMESPACE;FUNCTION" "DEPENDS" ${ARGN})
  get_filename_component(dir "${ARG_DIR}" ABSOLUTE)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*")
  string(MAKE_C_IDENTIFIER "${ARG_NAMESPACE}_${ARG_FUNCTION}" stem)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${stem}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND vantle_embedgen "${dir}" "${out}" "${ARG_NAMESPACE}" "${ARG_FUNCTION}"
    DEPENDS vantle_embedgen ${files} ${ARG_DEPENDS}
    COMMENT "Embedding ${ARG_DIR}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  # The table is large and generated: it compiles on its own, outside the unity batches.
  set_source_files_properties("${out}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(${target} PRIVATE vantle_embed)
endfunction()
