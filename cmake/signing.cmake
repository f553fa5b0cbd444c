# Build settings of the updater and the feedback form: the maker's web host and
# support address, the signing team and the public key that vorn-codesign trusts.
#
# The host defaults to a loopback port that refuses connections, so a build
# that is not configured for release (every test build) can never reach beyond
# the machine. Without VORN_TRUSTED_PUBLIC_KEY the build makes a throwaway
# Ed25519 key pair in the build tree (never in the source tree) and trusts it;
# tests and local packaging sign with its private half.

set(VORN_MAKER_HOST "127.0.0.1:9" CACHE STRING "Host (and port) of the update manifest and feedback endpoints")
set(VORN_SUPPORT_ADDRESS "support@vorn.example" CACHE STRING "E-mail address the feedback form offers when a send fails")
set(VORN_SIGNING_TEAM "VORNTEAM01" CACHE STRING "Ten-character team identifier that updates must carry")
set(VORN_TRUSTED_PUBLIC_KEY "" CACHE FILEPATH "PEM Ed25519 public key that vorn-codesign trusts (empty: a throwaway build key)")

string(LENGTH "${VORN_SIGNING_TEAM}" _vorn_team_len)
if(NOT _vorn_team_len EQUAL 10)
  message(FATAL_ERROR "VORN_SIGNING_TEAM must be ten characters")
endif()

set(VORN_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing)
set(VORN_BUILD_SIGNING_KEY "")
if(VORN_TRUSTED_PUBLIC_KEY STREQUAL "")
  set(VORN_BUILD_SIGNING_KEY ${VORN_SIGNING_DIR}/build-signing-key.pem)
  set(_vorn_pub ${VORN_SIGNING_DIR}/build-signing-key.pub.pem)
  if(NOT EXISTS ${VORN_BUILD_SIGNING_KEY})
    file(MAKE_DIRECTORY ${VORN_SIGNING_DIR})
    execute_process(COMMAND openssl genpkey -algorithm ed25519 -out ${VORN_BUILD_SIGNING_KEY}
                    RESULT_VARIABLE _vorn_rc)
    if(NOT _vorn_rc EQUAL 0)
      message(FATAL_ERROR "could not make the build signing key (is openssl installed?)")
    endif()
    file(CHMOD ${VORN_BUILD_SIGNING_KEY} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  execute_process(COMMAND openssl pkey -in ${VORN_BUILD_SIGNING_KEY} -pubout -out ${_vorn_pub}
                  RESULT_VARIABLE _vorn_rc)
  if(NOT _vorn_rc EQUAL 0)
    message(FATAL_ERROR "could not read the build signing key")
  endif()
  set(_vorn_key_file ${_vorn_pub})
else()
  set(_vorn_key_file ${VORN_TRUSTED_PUBLIC_KEY})
endif()

# The raw 32-byte key is the tail of its DER form.
execute_process(COMMAND openssl pkey -pubin -in ${_vorn_key_file} -outform DER
                OUTPUT_FILE ${VORN_SIGNING_DIR}/trusted-key.der RESULT_VARIABLE _vorn_rc)
if(NOT _vorn_rc EQUAL 0)
  message(FATAL_ERROR "VORN_TRUSTED_PUBLIC_KEY is not a readable public key")
endif()
file(READ ${VORN_SIGNING_DIR}/trusted-key.der _vorn_der HEX)
string(LENGTH "${_vorn_der}" _vorn_der_len)
if(NOT _vorn_der_len EQUAL 88)
  message(FATAL_ERROR "the trusted key is not an Ed25519 public key")
endif()
string(SUBSTRING "${_vorn_der}" 24 64 VORN_TRUSTED_KEY_HEX)
