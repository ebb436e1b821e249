; The Windows installer: the program in Program Files, a Start menu entry and a start at logon
; for the installing user (with /ALLUSERS: for every user), an uninstaller that takes all of it
; away again. Both start the program in the user's data folder (--work-in-data-folder), where its
; traffic log can be written and found. The settings the program keeps (HKEY_CURRENT_USER\Form1)
; stay unless the uninstaller is asked to remove them: a question in the dialog, /REMOVESETTINGS
; on the command line of a silent (/S) uninstall.
;
; An upgrade keeps the settings; a running bridge window is first ended in order (--exit-running,
; as its Exit does) and a running service stopped and started again.
;
; A silent install may store the settings of the installing user: /COM=3 /LISTEN=0.0.0.0
; /ALLOW=127.0.0.1,192.168.10.0/24 (commas, so that no value needs quotes). With /ALLUSERS they
; are stored for every user instead (HKEY_LOCAL_MACHINE\Software\RoomCard Bridge Defaults): each
; user's settings stay their own, and the program takes these into them at the user's first start,
; keeping any value the user already has. Never a password: a
; command line ends up in logs, so
; credentials are stored with roomcard-bridge-console.exe --credentials USER, the password on
; standard input.
;   makensis -DPROGRAM_EXE=<roomcard-bridge.exe> -DCONSOLE_EXE=<roomcard-bridge-console.exe> -DICON=<key_card.ico> -DOUTFILE=<setup.exe> -DVERSION=<x.y.z> "-X!include <program_version_text.nsh>" roomcard-bridge.nsi
; VERSION is the version's numbers, VERSION_TEXT the version with its commit (1.1.0+g467ff87).

Unicode true
; A 64-bit installer stub: the 32-bit default needs a WoW64 that a 64-bit-only Windows or wine lacks.
Target amd64-unicode
SetCompressor /SOLID lzma

!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

!define PRODUCT "RoomCard Bridge"
!define EXE_NAME "roomcard-bridge.exe"
; The console twin for headless use.
!define CONSOLE_EXE_NAME "roomcard-bridge-console.exe"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RoomCardBridge"
!define SETTINGS_KEY "Form1"
; What a per-machine install stores for every user; apart from the service's key.
!define ALL_USERS_SETTINGS_KEY "Software\RoomCard Bridge Defaults"
!define SERVICE_NAME "RoomCardBridge"
!define SERVICE_KEY "SYSTEM\CurrentControlSet\Services\RoomCardBridge"
; The program starts in the user's data folder, made by itself when absent.
!define START_OPTIONS "--work-in-data-folder"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION_TEXT}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var AllUsers
Var ServiceWasRunning

Function .onInit
    SetRegView 64
    ; The Start menu entry and the logon start belong to the user who installs, or with
    ; /ALLUSERS to every user of the PC; the settings stay each user's own either way.
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/ALLUSERS" $1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
        SetShellVarContext all
    ${Else}
        StrCpy $AllUsers 0
        SetShellVarContext current
    ${EndIf}
FunctionEnd

; The value of a /NAME= option: up to the next blank, or within the quotes right after the "=".
; GetOptions would end a value at any "/", which a range such as 192.168.10.0/24 holds.
; Push the parameters, push "/NAME=", call, pop the value; the error flag is set when absent.
Function OptionValue
    Exch $R1
    Exch
    Exch $R0
    Push $R2
    Push $R3
    Push $R4
    Push $R5
    ClearErrors
    StrLen $R3 $R1
    StrCpy $R4 0
    find_option:
        StrCpy $R2 $R0 $R3 $R4
        StrCmp $R2 "" option_absent
        StrCmp $R2 $R1 option_found
        IntOp $R4 $R4 + 1
        Goto find_option
    option_found:
        IntOp $R4 $R4 + $R3
        StrCpy $R0 $R0 "" $R4
        StrCpy $R5 " "
        StrCpy $R2 $R0 1
        StrCmp $R2 '"' 0 +3
            StrCpy $R5 '"'
            StrCpy $R0 $R0 "" 1
        StrCpy $R4 0
    value_end:
        StrCpy $R2 $R0 1 $R4
        StrCmp $R2 "" value_found
        StrCmp $R2 $R5 value_found
        IntOp $R4 $R4 + 1
        Goto value_end
    value_found:
        StrCpy $R0 $R0 $R4
        Goto option_read
    option_absent:
        StrCpy $R0 ""
        SetErrors
    option_read:
    Pop $R5
    Pop $R4
    Pop $R3
    Pop $R2
    Exch
    Pop $R1
    Exch $R0
FunctionEnd

; Stores a silent install's settings for the installing user through the program's own commands,
; which check every value; nothing is stored when one is wrong.
Function StoreSettings
    ${GetParameters} $0
    ; An option quoted as a whole ("/ALLOW=a b", as PowerShell and some deployment tools pass a
    ; value with a blank) is invisible to the option reader and swallows the value before it:
    ; refused, rather than stored wrong or silently left out.
    StrCpy $4 0
    quoted_option:
        StrCpy $5 $0 2 $4
        StrCmp $5 "" no_quoted_option
        StrCmp $5 '"/' 0 +4
            DetailPrint "Options are given as /ALLOW=127.0.0.1,192.168.10.0/24, not quoted as a whole."
            SetErrorLevel 2
            Return
        IntOp $4 $4 + 1
        Goto quoted_option
    no_quoted_option:
    StrCpy $1 ""
    ClearErrors
    Push $0
    Push "/COM="
    Call OptionValue
    Pop $2
    ${IfNot} ${Errors}
        StrCpy $1 '$1 --com "$2"'
    ${EndIf}
    ClearErrors
    Push $0
    Push "/LISTEN="
    Call OptionValue
    Pop $2
    ${IfNot} ${Errors}
        StrCpy $1 '$1 --listen "$2"'
    ${EndIf}
    ClearErrors
    Push $0
    Push "/ALLOW="
    Call OptionValue
    Pop $2
    ${IfNot} ${Errors}
        StrCpy $1 '$1 --allow "$2"'
    ${EndIf}
    ${If} $1 != ""
    ${AndIf} $AllUsers == 1
        StrCpy $1 ' --all-users$1'
    ${EndIf}
    ${If} $1 != ""
        ExecWait '"$INSTDIR\${CONSOLE_EXE_NAME}" --show-access$1' $3
        ${If} $3 != 0
            DetailPrint "The settings given could not be stored (exit code $3)."
            SetErrorLevel 2
        ${EndIf}
    ${EndIf}
FunctionEnd

Section "Program"
    ; An upgrade: the running bridge window ends in order, as its Exit does, and the service
    ; stops, before their program files are replaced. The new program asks, so that an old one
    ; that knows no such request is asked all the same.
    InitPluginsDir
    File "/oname=$PLUGINSDIR\exit-running.exe" "${CONSOLE_EXE}"
    ExecWait '"$PLUGINSDIR\exit-running.exe" --exit-running'
    StrCpy $ServiceWasRunning 0
    ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
    ${If} $0 != ""
        ExecWait '"$SYSDIR\net.exe" stop ${SERVICE_NAME}' $1
        ${If} $1 == 0
            StrCpy $ServiceWasRunning 1
        ${EndIf}
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "/oname=${EXE_NAME}" "${PROGRAM_EXE}"
    File "/oname=${CONSOLE_EXE_NAME}" "${CONSOLE_EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "${START_OPTIONS}"
    ${If} $AllUsers == 1
        WriteRegStr HKLM "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE_NAME}" ${START_OPTIONS}'
    ${Else}
        WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE_NAME}" ${START_OPTIONS}'
    ${EndIf}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AllUsers" $AllUsers

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION_TEXT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    Call StoreSettings
    ${If} $ServiceWasRunning == 1
        ExecWait '"$SYSDIR\net.exe" start ${SERVICE_NAME}'
    ${EndIf}
SectionEnd

Function un.onInit
    SetRegView 64
    ReadRegDWORD $AllUsers HKLM "${UNINSTALL_KEY}" "AllUsers"
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd

Section "Uninstall"
    ; A running program would keep its file; it is asked to end the way Exit ends it only by
    ; the operator, so the uninstaller leaves a running one alone and Windows removes the file
    ; at the next restart.
    Delete /REBOOTOK "$INSTDIR\${EXE_NAME}"
    Delete /REBOOTOK "$INSTDIR\${CONSOLE_EXE_NAME}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVESETTINGS" $1
    ${IfNot} ${Errors}
        DeleteRegKey HKCU "${SETTINGS_KEY}"
        DeleteRegKey HKLM "${ALL_USERS_SETTINGS_KEY}"
    ${ElseIfNot} ${Silent}
        MessageBox MB_YESNO|MB_DEFBUTTON2 "Also remove the stored settings (port, card type, customer number, area codes, window place)?" IDNO keep
        DeleteRegKey HKCU "${SETTINGS_KEY}"
        DeleteRegKey HKLM "${ALL_USERS_SETTINGS_KEY}"
        keep:
    ${EndIf}
SectionEnd
