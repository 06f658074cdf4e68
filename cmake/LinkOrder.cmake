# The program's code laid out in the order its main runs execute it (cmake/fennowlark.order,
# written by bench/link_order.py). Spread over the whole program, the code a headless ride runs
# keeps nearly every page of it resident, since the kernel maps 64 KiB around each page fault;
# side by side it takes half the pages. Each function gets a section of its own so the linker can
# move it; gold reads the order. Sanitized and fuzzing builds keep the usual layout.
if(NOT FENNOWLARK_SANITIZE AND NOT FENNOWLARK_FUZZ)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=gold" FENNOWLARK_HAVE_GOLD)
  if(FENNOWLARK_HAVE_GOLD)
    add_compile_options(-ffunction-sections)
  endif()
endif()

function(fennowlark_link_order target)
  if(FENNOWLARK_HAVE_GOLD AND NOT FENNOWLARK_SANITIZE AND NOT FENNOWLARK_FUZZ)
    set(order "${CMAKE_SOURCE_DIR}/cmake/fennowlark.order")
    target_link_options(${target} PRIVATE -fuse-ld=gold "LINKER:--section-ordering-file=${order}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${order}")
  endif()
endfunction()
