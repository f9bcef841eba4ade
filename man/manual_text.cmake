# Writes the door's manual page as a DOS text file, the ACCTINFO.DOC that the help screen
# names: rendered by groff for a plain terminal (no escape sequences, no overstriking, no
# hyphenation), with CR LF line ends. Plain ASCII is the lower half of the DOS character
# set, so the text reads the same under DOS and on Linux; a warning, or anything else in
# the rendering, fails the build rather than reach the file.
# Usage: cmake -DGROFF=<groff> -DPAGE=<page.1> -DOUTPUT=<file> -P manual_text.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rHY=0 -ww ${PAGE}
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE} cleanly: ${status} ${warnings}")
endif()
if(text MATCHES "[^\n -~]")
  message(FATAL_ERROR "the rendering of ${PAGE} holds a character outside printable ASCII")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
