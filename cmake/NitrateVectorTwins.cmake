# The vector twins of a pass: each source built with its own instruction
# set, while the rest of the code stays baseline and calls a twin only where
# the CPU has it. A twin is left out where the target cannot have it: the
# x86 ones off x86, AVX-512 on 32-bit x86, the WebAssembly SIMD one without
# NITRATE_WASM_SIMD.
#   nitrate_vector_twins(TARGET [SSE2 files...] [SSSE3 files...] [AVX2 files...]
#                        [AVX512 files...] [AVX512_VBMI] [WASM128 files...])
# AVX512_VBMI builds the AVX-512 twin with VBMI's byte permutes as well.
function(nitrate_vector_twins target)
  cmake_parse_arguments(PARSE_ARGV 1 twin "AVX512_VBMI" "" "SSE2;SSSE3;AVX2;AVX512;WASM128")
  set(options_SSE2 -msse2)
  set(options_SSSE3 -mssse3)
  set(options_AVX2 -mavx2)
  set(options_AVX512 -mavx512f -mavx512bw)
  if(twin_AVX512_VBMI)
    list(APPEND options_AVX512 -mavx512vbmi)
  endif()
  set(options_WASM128 -msimd128)
  set(isas)
  if(NITRATE_X86)
    list(APPEND isas SSE2 SSSE3 AVX2)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      list(APPEND isas AVX512)
    endif()
  endif()
  if(NITRATE_WASM AND NITRATE_WASM_SIMD)
    list(APPEND isas WASM128)
  endif()
  foreach(isa IN LISTS isas)
    if(twin_${isa})
      target_sources(${target} PRIVATE ${twin_${isa}})
      set_source_files_properties(${twin_${isa}} PROPERTIES COMPILE_OPTIONS "${options_${isa}}")
    endif()
  endforeach()
endfunction()
