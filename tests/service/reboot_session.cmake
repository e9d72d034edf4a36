# A reboot under Wine: the first half of service_reboot_test installs and
# starts the service, "wineserver -k" ends the whole Wine session as a reboot
# ends Windows, and the second half checks, in a new session, that the
# service came up by itself. The service is removed at the end in any case.
# -D TEST=<test program> -D DIR=<shared folder> -D RESULTS=<xml path prefix>
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND wine "${TEST}" --gtest_filter=ServiceReboot.BeforeTheSessionEnds
                        "--gtest_output=xml:${RESULTS}-before.xml"
                RESULT_VARIABLE before)
execute_process(COMMAND wineserver -k)
execute_process(COMMAND wineserver -w)
set(after 1)
if(before EQUAL 0)
  execute_process(COMMAND wine "${TEST}" --gtest_filter=ServiceReboot.AfterANewSessionBegan
                          "--gtest_output=xml:${RESULTS}.xml"
                  RESULT_VARIABLE after)
endif()
execute_process(COMMAND wine "${DIR}/Devededaza.exe" --uninstall-service
                OUTPUT_QUIET ERROR_QUIET)
if(NOT before EQUAL 0 OR NOT after EQUAL 0)
  message(FATAL_ERROR "service reboot test failed (before: ${before}, after: ${after})")
endif()
