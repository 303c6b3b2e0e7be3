# Derives from the instrument definition one that differs by a single member,
# generates its source side and renames the generated classes so they can
# live beside the real ones in one program.
#   -DIN=<ZEFInterface.rep> -DWORK=<dir> -DREPC=<repc> -DOUT=<header>
file(READ "${IN}" rep)
# The records come from the real generated header instead.
string(REGEX REPLACE "POD [^\n]*\n" "" rep "${rep}")
string(REGEX REPLACE "#include [^\n]*\n" "#include \"LinkRecords.h\"\n" rep "${rep}")
string(REPLACE "class ZEFInterface\n{\n" "class ZEFInterface\n{\n    PROP(int protocolRevision)\n" rep "${rep}")
if(NOT rep MATCHES "protocolRevision")
  message(FATAL_ERROR "unexpected layout of ${IN}")
endif()
file(WRITE "${WORK}/MismatchZEFInterface.rep" "${rep}")

execute_process(COMMAND "${REPC}" "${WORK}/MismatchZEFInterface.rep" -o source "${WORK}/rep_mismatch_raw.h"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "repc failed on the mismatching definition")
endif()
file(READ "${WORK}/rep_mismatch_raw.h" header)
string(REGEX REPLACE "ZEFInterface(SimpleSource|SourceAPI|Source)" "MismatchZEFInterface\\1" header "${header}")
file(WRITE "${OUT}" "${header}")
