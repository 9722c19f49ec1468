# cmake -DNPM=<npm> -DDIR=<interop folder> -P npm_ci.cmake
# npm keeps its own copy of the lockfile in node_modules; a missing or older
# copy means the installed packages may not be the locked ones.
set(installed "${DIR}/node_modules/.package-lock.json")
if(EXISTS "${installed}" AND NOT "${DIR}/package-lock.json" IS_NEWER_THAN "${installed}")
  message(STATUS "node_modules is up to date")
  return()
endif()
execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
  WORKING_DIRECTORY "${DIR}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci failed with ${status}")
endif()
