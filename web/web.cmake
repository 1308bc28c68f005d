# What is the web build's own (em++; web/build.sh drives it): the top CMakeLists.txt defines the
# engine over platform/web, the browser as its host, and lumo; this adds libopenmpt built for the
# web, the engine's compile options, and the link options and data of the page's program.
set(LUMO_OPENMPT_DIR "${CMAKE_SOURCE_DIR}/build-web/libopenmpt" CACHE PATH "libopenmpt built for the web")
set(LUMO_WEB_DATA "${CMAKE_SOURCE_DIR}/build/data" CACHE PATH "The default data set, packed with the page")

target_include_directories(lumo_engine PUBLIC ${LUMO_OPENMPT_DIR}/include)
# The engine neither throws nor catches (libopenmpt, which does, catches at its C interface), so it
# is built without exceptions: no call of it goes through the runtime's exception wrappers. SIMD
# lets the compiler widen its loops (the picture's conversions, the fills): the same numbers,
# some 5% less time on the virtual clock.
target_compile_options(lumo_engine PRIVATE -msimd128 -Wno-bitwise-instead-of-logical)

target_link_libraries(lumo PRIVATE ${LUMO_OPENMPT_DIR}/lib/libopenmpt.a)
set(LUMO_WEB_LIBRARY ${CMAKE_SOURCE_DIR}/platform/web/library_lumo.js)
# The show's waits (the host's wait, reached from cpu_halt and the frame pacing) unwind to the
# browser and rewind with Asyncify; nothing waits below an indirect call (interrupt handlers, the
# module player's own calls), so only the direct callers of the wait are instrumented.
# A seek back unwinds the same way (lumo_host_restart) and is never wound back: the page calls
# lumo_run_again, which starts the show again from its entry.
target_link_options(lumo PRIVATE
  -fexceptions  # libopenmpt's own
  -sMODULARIZE=1 -sEXPORT_NAME=createLumo
  -sASYNCIFY=1 -sASYNCIFY_IMPORTS=['lumo_host_wait','lumo_host_restart'] -sASYNCIFY_IGNORE_INDIRECT=1
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sEXIT_RUNTIME=1 -sINVOKE_RUN=0
  -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=['callMain','FS','HEAPU8','HEAPF32','UTF8ToString']
  -sEXPORTED_FUNCTIONS=['_main','_lumo_key','_lumo_viewer','_lumo_audio_render','_lumo_run_again','_lumo_viewer_model']
  --js-library ${LUMO_WEB_LIBRARY}
  --preload-file ${LUMO_WEB_DATA}@/data)
set_target_properties(lumo PROPERTIES SUFFIX ".js" LINK_DEPENDS ${LUMO_WEB_LIBRARY})
