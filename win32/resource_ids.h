// Identifiers of the window program's resources and controls, shared by the resource script
// and the code.
#pragma once

// The form: the main window's own template, holding the picture area and the control column,
// and the column's template, holding the settings and commands.
#define IDD_MAIN_WINDOW 100
#define IDD_CONTROL_COLUMN 101
// The readouts' own text colours: pairs of a control identifier (16 bits) and a COLORREF.
#define IDR_TEXT_COLOURS 102
#define IDI_DAPPLEORB 1

#define IDC_PICTURE_AREA 1000
#define IDC_CONTROL_COLUMN 1001

#define IDC_STEP_READOUT 1010
#define IDC_STEP_BAR 1011
#define IDC_SEED_COUNT_READOUT 1012
#define IDC_SEED_COUNT_BAR 1013
#define IDC_DRAW_BUTTON 1014
#define IDC_SAVE_BUTTON 1015
#define IDC_EXIT_BUTTON 1016
#define IDC_PROGRESS_BAR 1017
#define IDC_SIZE_READOUT 1018
#define IDC_RED_CHANNEL_BAR 1019
#define IDC_RED_CHANNEL_READOUT 1020
#define IDC_GREEN_CHANNEL_BAR 1021
#define IDC_GREEN_CHANNEL_READOUT 1022
#define IDC_BLUE_CHANNEL_BAR 1023
#define IDC_BLUE_CHANNEL_READOUT 1024
