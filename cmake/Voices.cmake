# The voices that ship with the program, recorded at build time from the word tables in
# resources/voicewords with espeak-ng and lame (cmake/make-voice.sh): the beep and the pause,
# the built-in voices en1 and de1 as folders of word files, and the first voice of each other
# language as the pack a download brings (the program does not carry the packs: the stand-in
# web service serves them as the asset server's). A voice is recorded again only when its table
# (or the script) changed.
set(FENNOWLARK_VOICE_RESOURCES_DIR "${CMAKE_BINARY_DIR}/voices")
if(FENNOWLARK_FUZZ)
  return()
endif()

find_program(ESPEAK_NG_PROGRAM espeak-ng REQUIRED)
find_program(LAME_PROGRAM lame REQUIRED)
set(_voice_script "${CMAKE_SOURCE_DIR}/cmake/make-voice.sh")
set(_voice_tables "${CMAKE_SOURCE_DIR}/resources/voicewords")
set(_voice_dir "${FENNOWLARK_VOICE_RESOURCES_DIR}")

add_custom_command(
  OUTPUT "${_voice_dir}/beep.mp3" "${_voice_dir}/pause.mp3"
  COMMAND "${_voice_script}" sounds "${_voice_dir}"
  DEPENDS "${_voice_script}"
  COMMENT "Recording the beep and the pause"
  VERBATIM)
set(_voice_outputs "${_voice_dir}/beep.mp3" "${_voice_dir}/pause.mp3")

# table : espeak-ng voice : system name : how it ships
foreach(_voice IN ITEMS "en:en:en1:built-in" "de:de:de1:built-in" "es:es:es1:pack" "it:it:it1:pack"
                        "fr:fr-fr:fr1:pack" "ja:ja:ja1:pack")
  string(REPLACE ":" ";" _parts "${_voice}")
  list(GET _parts 0 _table)
  list(GET _parts 1 _espeak)
  list(GET _parts 2 _name)
  list(GET _parts 3 _kind)
  set(_table_file "${_voice_tables}/${_table}.tsv")
  if(_kind STREQUAL "built-in")
    set(_stamp "${_voice_dir}/vfb/${_name}.stamp")
    add_custom_command(
      OUTPUT "${_stamp}"
      COMMAND "${_voice_script}" words "${_espeak}" "${_table_file}" "${_voice_dir}/vfb/${_name}"
      COMMAND "${CMAKE_COMMAND}" -E touch "${_stamp}"
      DEPENDS "${_voice_script}" "${_table_file}"
      COMMENT "Recording the built-in voice ${_name}"
      VERBATIM)
    list(APPEND _voice_outputs "${_stamp}")
  else()
    set(_pack "${_voice_dir}/packs/${_name}_v3.zip")
    add_custom_command(
      OUTPUT "${_pack}"
      COMMAND "${CMAKE_COMMAND}" -E env "CMAKE=${CMAKE_COMMAND}"
              "${_voice_script}" words "${_espeak}" "${_table_file}" "${_voice_dir}/packs/${_name}" "${_pack}"
      DEPENDS "${_voice_script}" "${_table_file}"
      COMMENT "Recording the voice pack ${_name}"
      VERBATIM)
    list(APPEND _voice_outputs "${_pack}")
  endif()
endforeach()
add_custom_target(fennowlark_voices ALL DEPENDS ${_voice_outputs})
