# Makes the private Wine prefix if needed and puts the firewall stand-in in
# place of Wine's netsh.exe and powershell.exe stubs.
if(NOT EXISTS "${PREFIX}/system.reg")
  set(ENV{WINEPREFIX} "${PREFIX}")
  set(ENV{WINEDEBUG} "-all")
  set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
  execute_process(COMMAND wineboot -i RESULT_VARIABLE result)
  # The virtual display of the tests has no window manager, and Wine waits
  # two seconds for one each time it hides a managed window (a message box,
  # the program's window at exit); unmanaged windows skip that wait.
  execute_process(COMMAND wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f
                  OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND wineserver -w)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wineboot failed in ${PREFIX}")
  endif()
endif()
# A Windows service gets an environment from the service manager, without the
# tests' WINEDLLOVERRIDES; the prefix's own overrides make its netsh.exe and
# powershell.exe the stand-in too.
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
foreach(tool netsh.exe powershell.exe)
  execute_process(COMMAND wine reg add "HKCU\\Software\\Wine\\DllOverrides" /v ${tool} /d native /f
                  OUTPUT_QUIET ERROR_QUIET)
endforeach()
set(system32 "${PREFIX}/drive_c/windows/system32")
file(MAKE_DIRECTORY "${system32}/WindowsPowerShell/v1.0")
file(COPY_FILE "${STANDIN}" "${system32}/netsh.exe")
file(COPY_FILE "${STANDIN}" "${system32}/WindowsPowerShell/v1.0/powershell.exe")
