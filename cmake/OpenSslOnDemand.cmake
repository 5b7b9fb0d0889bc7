# OpenSSL on first use. The binary links no OpenSSL at all: every OpenSSL function it calls
# (src/ondemand/openssl_symbols.txt) is redirected by the linker (--wrap=SYM) to a stub
# __wrap_SYM, which jumps through a slot of its own. A slot starts empty; the first call through
# it loads the system's shared library (libcrypto.so.3 or libssl.so.3, the copy libcurl loads
# too) and looks the function up, so a command that never signs nor speaks TLS never maps
# OpenSSL. The stubs (src/ondemand/openssl_stubs.S) are x86-64 assembly; on any other processor
# the binary links the shared libraries as ordinary dependencies, mapped at every start instead.
#
# vokt_ondemand: the bottom layer, below util: the loader of libraries opened on first use, and the
# way the code reaches OpenSSL: the stubs and their loader, or the shared libraries themselves.
# vokt_openssl_on_demand(target): sends an executable's OpenSSL calls to the stubs. Its link
# starts with a check (cmake/openssl-symbols.sh) that stops it, naming the function, when the
# code calls an OpenSSL function the list lacks.
set(VOKT_OPENSSL_SYMBOLS ${CMAKE_SOURCE_DIR}/src/ondemand/openssl_symbols.txt)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(VOKT_OPENSSL_STUBS ON)
else()
  set(VOKT_OPENSSL_STUBS OFF)
endif()
option(VOKT_OPENSSL_ON_DEMAND "Load OpenSSL on first use through stubs (x86-64 only)"
  ${VOKT_OPENSSL_STUBS})
if(VOKT_OPENSSL_ON_DEMAND AND NOT VOKT_OPENSSL_STUBS)
  message(FATAL_ERROR "the OpenSSL stubs (src/ondemand/openssl_stubs.S) are written for x86-64; "
    "configure with -DVOKT_OPENSSL_ON_DEMAND=OFF to link OpenSSL at start")
endif()

# The loader of libraries opened on first use (src/ondemand/lazy_library.*) is there either way.
add_library(vokt_ondemand STATIC src/ondemand/lazy_library.cpp)
set_target_properties(vokt_ondemand PROPERTIES UNITY_BUILD OFF)
target_include_directories(vokt_ondemand PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vokt_ondemand PUBLIC ${CMAKE_DL_LIBS})
if(NOT VOKT_OPENSSL_ON_DEMAND)
  target_link_libraries(vokt_ondemand PUBLIC OpenSSL::Crypto OpenSSL::SSL)
  function(vokt_openssl_on_demand target)
    # Nothing to redirect: the code links the shared libraries through vokt_ondemand.
  endfunction()
  return()
endif()

# One --wrap per line of the list: `crypto NAME` or `ssl NAME`, or a `//` comment.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VOKT_OPENSSL_SYMBOLS})
file(STRINGS ${VOKT_OPENSSL_SYMBOLS} VOKT_OPENSSL_LINES)
set(VOKT_OPENSSL_WRAPS)
foreach(line IN LISTS VOKT_OPENSSL_LINES)
  if(line MATCHES "^(crypto|ssl) ([A-Za-z_][A-Za-z0-9_]*)$")
    list(APPEND VOKT_OPENSSL_WRAPS "LINKER:--wrap=${CMAKE_MATCH_2}")
  elseif(NOT line MATCHES "^(//.*)?$")
    message(FATAL_ERROR "${VOKT_OPENSSL_SYMBOLS}: not `crypto NAME`, `ssl NAME` nor a comment: "
      "${line}")
  endif()
endforeach()
if(NOT VOKT_OPENSSL_WRAPS)
  message(FATAL_ERROR "${VOKT_OPENSSL_SYMBOLS} lists no function")
endif()

target_sources(vokt_ondemand PRIVATE src/ondemand/openssl_loader.cpp src/ondemand/openssl_stubs.S)
# Assembled without debug information: ld 2.40 crashes linking the debug lines of the stubs'
# sections (a debug build's -g), and a stub has nothing to step through.
set_source_files_properties(src/ondemand/openssl_stubs.S PROPERTIES COMPILE_OPTIONS -g0)

set(VOKT_OPENSSL_CHECK ${CMAKE_SOURCE_DIR}/cmake/openssl-symbols.sh ${VOKT_OPENSSL_SYMBOLS}
  ${OPENSSL_CRYPTO_LIBRARY} ${OPENSSL_SSL_LIBRARY} --)
function(vokt_openssl_on_demand target)
  target_link_options(${target} PRIVATE ${VOKT_OPENSSL_WRAPS})
  # A linker launcher sees the very objects and archives being linked; one given by the user
  # runs after the check.
  set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER ${VOKT_OPENSSL_CHECK}
    ${CMAKE_CXX_LINKER_LAUNCHER})
endfunction()
