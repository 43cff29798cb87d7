/* The grammar of the dialog descriptions, written for GNU bison. The
 * reader's parse tables are generated from this file
 * (gen_dialog_tables.py), and the grammar test builds a bison parser from
 * it and checks that both reduce the same rules in the same order and
 * report the same errors. Rules that build something are marked with the
 * rule's name in the generated tables; actions here only end the error
 * recovery, as the reader does. */
%{
#include "dialog_oracle.h"
%}

%define api.value.type {int}
%define parse.error simple

%token STRING 257 IDENT 258 NUMBER 259 CHAR 260
%token ASSIGN 379 ":="
%token K_ESC 261 "ESC"
%token K_auto 262 "auto"
%token K_BUTTONSTRIP 263 "BUTTONSTRIP"
%token K_SEPARATOR 264 "SEPARATOR"
%token K_CASCADE_VALUES 265 "CASCADE_VALUES"
%token K_SLIDER 266 "SLIDER"
%token K_SLIDER2D 267 "SLIDER2D"
%token K_SLIDERFIELD 268 "SLIDERFIELD"
%token K_PARM 269 "PARM"
%token K_PARMSLIDER 270 "PARMSLIDER"
%token K_PARMFIELD 271 "PARMFIELD"
%token K_SPLIT 272 "SPLIT"
%token K_SPLITPARENT 273 "SPLITPARENT"
%token K_SF_SIZES 274 "SF_SIZES"
%token K_SWITCHER 275 "SWITCHER"
%token K_tight 276 "tight"
%token K_FIELD 277 "FIELD"
%token K_RESIZERFIELD 278 "RESIZERFIELD"
%token K_VECTORFIELD 279 "VECTORFIELD"
%token K_BUTTON 280 "BUTTON"
%token K_MENUBUTTON 281 "MENUBUTTON"
%token K_MENUCONTAINER 282 "MENUCONTAINER"
%token K_MEMORYGADGET 283 "MEMORYGADGET"
%token K_NULL 284 "NULL"
%token K_XCFPARENT 285 "XCFPARENT"
%token K_APPMENUBUTTON 286 "APPMENUBUTTON"
%token K_SELECTBUTTON 287 "SELECTBUTTON"
%token K_MONITOR 288 "MONITOR"
%token K_heap 289 "heap"
%token K_FILECHOOSER 290 "FILECHOOSER"
%token K_FRACTIONVALUE 291 "FRACTIONVALUE"
%token K_COLORPALETTE 292 "COLORPALETTE"
%token K_COLORLIST 293 "COLORLIST"
%token K_RGBEDIT 294 "RGBEDIT"
%token K_HSVEDIT 295 "HSVEDIT"
%token K_POLAR 296 "POLAR"
%token K_POLARJACK 297 "POLARJACK"
%token K_RAMPCOLOR 298 "RAMPCOLOR"
%token K_RAMPEDIT 299 "RAMPEDIT"
%token K_RANGE 300 "RANGE"
%token K_RANGESLIDER 301 "RANGESLIDER"
%token K_RANGEVALUE 302 "RANGEVALUE"
%token K_KEYVALUE 303 "KEYVALUE"
%token K_LOOKSIZEFEEL 304 "LOOKSIZEFEEL"
%token K_HSCROLLBAR 305 "HSCROLLBAR"
%token K_VSCROLLBAR 306 "VSCROLLBAR"
%token K_SCROLLER 307 "SCROLLER"
%token K_SCROLLREGION 308 "SCROLLREGION"
%token K_FILEDISPLAY 309 "FILEDISPLAY"
%token K_TEXTDISPLAY 310 "TEXTDISPLAY"
%token K_CHOOSER 311 "CHOOSER"
%token K_CHOOSER_NL 312 "CHOOSER_NL"
%token K_CROSSBAR 313 "CROSSBAR"
%token K_ANGLEJACK 314 "ANGLEJACK"
%token K_ARCRANGE 315 "ARCRANGE"
%token K_CROPPER 316 "CROPPER"
%token K_PASTER 317 "PASTER"
%token K_PASTER_OFF_PIXEL 318 "PASTER_OFF_PIXEL"
%token K_PASTER_RATIO 319 "PASTER_RATIO"
%token K_PASTER_RES_SRC 320 "PASTER_RES_SRC"
%token K_PASTER_RES_PIXEL 321 "PASTER_RES_PIXEL"
%token K_XCF 322 "XCF"
%token K_FLEX 323 "FLEX"
%token K_CONFIRM 324 "CONFIRM"
%token K_OPENNOTIFIER 325 "OPENNOTIFIER"
%token K_ASPECTPRESERVER 326 "ASPECTPRESERVER"
%token K_PASSTHROUGH 327 "PASSTHROUGH"
%token K_RESIZER 328 "RESIZER"
%token K_VALUE 329 "VALUE"
%token K_SENDS 330 "SENDS"
%token K_SCROLLVALUE 331 "SCROLLVALUE"
%token K_MOVE 332 "MOVE"
%token K_SIZE 333 "SIZE"
%token K_LAYOUT 334 "LAYOUT"
%token K_FGCOLOR 335 "FGCOLOR"
%token K_BGCOLOR 336 "BGCOLOR"
%token K_STRETCH 337 "STRETCH"
%token K_border_hilights 338 "border_hilights"
%token K_background 339 "background"
%token K_borders 340 "borders"
%token K_locate_fg 341 "locate_fg"
%token K_locate_bg 342 "locate_bg"
%token K_select_fg 343 "select_fg"
%token K_shifted 344 "shifted"
%token K_SHRINK 345 "SHRINK"
%token K_LOOK 346 "LOOK"
%token K_LOOKCOLOR 347 "LOOKCOLOR"
%token K_LOOKHISTOGRAM 348 "LOOKHISTOGRAM"
%token K_LOOKICONTEXT 349 "LOOKICONTEXT"
%token K_LOOKICON 350 "LOOKICON"
%token K_LOOKICONS 351 "LOOKICONS"
%token K_LOOKIMAGE 352 "LOOKIMAGE"
%token K_LOOKIMAGES 353 "LOOKIMAGES"
%token K_LOOKOPTION 354 "LOOKOPTION"
%token K_LOOKOVERLAP 355 "LOOKOVERLAP"
%token K_LOOKTEXT 356 "LOOKTEXT"
%token K_LOOKSYMBOL 357 "LOOKSYMBOL"
%token K_LOOKAPPTEXT 358 "LOOKAPPTEXT"
%token K_MARGIN 359 "MARGIN"
%token K_WIDTH 360 "WIDTH"
%token K_HEIGHT 361 "HEIGHT"
%token K_HELP 362 "HELP"
%token K_XPOS 363 "XPOS"
%token K_YPOS 364 "YPOS"
%token K_PIXEL 365 "PIXEL"
%token K_DISABLED 366 "DISABLED"
%token K_EXCLUSIVE 367 "EXCLUSIVE"
%token K_ACTIVE 368 "ACTIVE"
%token K_OVERLAY 369 "OVERLAY"
%token K_FULLOVERLAY 370 "FULLOVERLAY"
%token K_unconstrained 371 "unconstrained"
%token K_TABGROUP 372 "TABGROUP"
%token K_tiles 373 "tiles"
%token K_minmax 374 "minmax"
%token K_MESSAGE 375 "MESSAGE"
%token K_WARNING 376 "WARNING"
%token K_ERROR 377 "ERROR"
%token K_FATAL 378 "FATAL"
%token K_DEBUGBUTTONS 380 "DEBUGBUTTONS"
%token K_WINDOW 381 "WINDOW"
%token K_DB_WINDOW 382 "DB_WINDOW"
%token K_BEST_WINDOW 383 "BEST_WINDOW"
%token K_RGB_WINDOW 384 "RGB_WINDOW"
%token K_DB_RGB_WINDOW 385 "DB_RGB_WINDOW"
%token K_BEST_RGB_WINDOW 386 "BEST_RGB_WINDOW"
%token K_noborder 392 "noborder"
%token K_horizontal 393 "horizontal"
%token K_horizontal_B 394 "horizontal!"
%token K_horizontal_P 395 "horizontal%"
%token K_horizontal_G 396 "horizontal>"
%token K_overlap 397 "overlap"
%token K_overlap_B 398 "overlap!"
%token K_overlap_P 399 "overlap%"
%token K_overlap_G 400 "overlap>"
%token K_vertical 401 "vertical"
%token K_vertical_B 402 "vertical!"
%token K_vertical_P 403 "vertical%"
%token K_vertical_G 404 "vertical>"
%token K_bevel 405 "bevel"
%token K_bevel2 406 "bevel2"
%token K_beveldown 407 "beveldown"
%token K_tabdialog 408 "tabdialog"
%token K_groove 409 "groove"
%token K_hgroove 410 "hgroove"
%token K_vgroove 411 "vgroove"
%token K_highlight 412 "highlight"
%token K_indent 413 "indent"
%token K_input 414 "input"
%token K_line 415 "line"
%token K_line2 416 "line2"
%token K_underline 417 "underline"
%token K_heading 418 "heading"
%token K_whiteunderline 419 "whiteunderline"
%token K_circle 420 "circle"
%token K_paper 421 "paper"
%token K_paperline 422 "paperline"
%token K_plain 423 "plain"
%token K_bar 424 "bar"
%token K_pulldown 425 "pulldown"
%token K_popup 426 "popup"
%token K_popdown 427 "popdown"
%token K_select 428 "select"
%token K_arrowleft 429 "arrowleft"
%token K_arrowright 430 "arrowright"
%token K_arrowup 431 "arrowup"
%token K_arrowdown 432 "arrowdown"
%token K_redramp 433 "redramp"
%token K_greenramp 434 "greenramp"
%token K_blueramp 435 "blueramp"
%token K_greyramp 436 "greyramp"
%token K_hueramp 437 "hueramp"
%token K_huecircle 438 "huecircle"
%token K_BANDH 439 "BANDH"
%token K_BANDV 440 "BANDV"
%token K_splitbar 441 "splitbar"
%token K_light 442 "light"
%token K_lightline 443 "lightline"
%token K_none 444 "none"
%token K_barbutton 445 "barbutton"
%token K_check 446 "check"
%token K_bevelcheck 447 "bevelcheck"
%token K_checkmenu 448 "checkmenu"
%token K_radiomenu 449 "radiomenu"
%token K_pushdown 450 "pushdown"
%token K_folder 451 "folder"
%token K_floater 452 "floater"
%token K_push 453 "push"
%token K_drag 454 "drag"
%token K_toggle 455 "toggle"
%token K_repeat 456 "repeat"
%token K_sticky 457 "sticky"
%token K_stepup 458 "stepup"
%token K_stepdown 459 "stepdown"
%token K_onemax 460 "onemax"
%token K_radio 461 "radio"
%token K_bitmap 462 "bitmap"
%token K_MENU 463 "MENU"
%token K_normal 464 "normal"
%token K_above 465 "above"
%token K_below 466 "below"
%token K_cursor 467 "cursor"
%token K_xcf 468 "xcf"
%token K_usemap 469 "usemap"
%token K_left 470 "left"
%token K_center 471 "center"
%token K_right 472 "right"
%token K_bottomleft 473 "bottomleft"
%token K_bottomcenter 474 "bottomcenter"
%token K_bottomright 475 "bottomright"
%token K_topleft 476 "topleft"
%token K_topcenter 477 "topcenter"
%token K_topright 478 "topright"
%token K_left_nowrap 479 "left_nowrap"
%token K_center_nowrap 480 "center_nowrap"
%token K_right_nowrap 481 "right_nowrap"
%token K_delayed 482 "delayed"
%token K_locate 483 "locate"
%token K_floatarray 484 "floatarray"
%token K_integerarray 485 "integerarray"
%token K_float 486 "float"
%token K_integer 487 "integer"
%token K_string 488 "string"
%token K_ALT 489 "ALT"
%token K_CTRL 490 "CTRL"
%token K_OPEN 491 "OPEN"
%token K_OPENALWAYS 492 "OPENALWAYS"
%token K_OPENEXCLUSIVE 493 "OPENEXCLUSIVE"
%token K_CLOSE 494 "CLOSE"
%token K_EXPORT 495 "EXPORT"
%token K_PROCESS 496 "PROCESS"

%left '+' '-'
%left '*' '/'

%start program

%%

program
    : %empty
    | program statement
    ;

statement
    : definition
    | command ';'
    | error ';' { yyerrok; }
    | error '}' { yyerrok; }
    ;

command
    : K_OPEN IDENT
    | K_OPENALWAYS IDENT
    | K_OPENEXCLUSIVE IDENT
    | K_CLOSE IDENT
    | K_EXPORT IDENT
    | K_PROCESS
    | K_SF_SIZES expr expr expr
    | K_SF_SIZES
    | IDENT ASSIGN expr
    | IDENT '[' expr ']' ASSIGN expr
    | IDENT ASSIGN STRING
    | IDENT '[' expr ']' ASSIGN STRING
    | IDENT K_CASCADE_VALUES valueRef valueRef
    ;

definition
    : IDENT '=' container
    | IDENT '=' gadget properties ';'
    ;

container
    : containerHead '{' properties children '}'
    ;

children
    : %empty
    | children child
    ;

child
    : gadget properties ';'
    | container
    | definition
    ;

containerHead
    : %empty
    | windowHead windowOptions
    | K_BUTTONSTRIP stripType
    | K_SCROLLREGION
    | K_SCROLLER layout
    | K_CROSSBAR
    | K_SWITCHER K_tight
    | K_SWITCHER
    | K_NULL
    | K_LOOKSIZEFEEL
    | K_SPLITPARENT
    | K_XCFPARENT placement
    | K_XCFPARENT IDENT placement
    | K_MENUCONTAINER IDENT
    | K_OPENNOTIFIER
    | K_PASSTHROUGH
    | K_RESIZER
    | K_ASPECTPRESERVER
    | IDENT
    ;

windowHead
    : windowKind STRING
    ;

windowKind
    : K_WINDOW
    | K_DB_WINDOW
    | K_BEST_WINDOW
    | K_RGB_WINDOW
    | K_DB_RGB_WINDOW
    | K_BEST_RGB_WINDOW
    ;

windowOptions
    : %empty
    | windowOptions windowOption
    ;

windowOption
    : K_noborder
    | STRING
    | K_LOOK '(' lookKind ')'
    | K_LOOKICON '(' IDENT ',' border ')'
    | K_LOOKTEXT '(' textLook ',' STRING ')'
    ;

strings
    : %empty
    | strings STRING
    ;

gadget
    : K_SLIDERFIELD fieldType label
    | K_SLIDERFIELD fieldType label expr expr
    | K_SLIDERFIELD fieldType label K_RANGEVALUE '(' valueSpec ')'
    | K_PARMSLIDER '(' valueRef ')' fieldType label expr expr
    | K_SLIDER
    | K_SLIDER expr expr
    | K_SLIDER expr expr expr
    | K_SLIDER K_RANGEVALUE '(' valueSpec ')'
    | K_SLIDER K_RANGEVALUE '(' valueSpec ')' K_FRACTIONVALUE '(' valueRef ')'
    | K_SLIDER2D
    | K_SLIDER2D expr expr expr expr
    | K_SLIDER2D K_RANGEVALUE '(' valueSpec ')'
    | K_SPLIT
    | K_FIELD fieldType useMap STRING
    | K_FIELD fieldType useMap
    | K_RESIZERFIELD fieldType useMap
    | K_PARMFIELD '(' valueRef ')' fieldType useMap
    | K_VECTORFIELD '(' expr ')' fieldType
    | K_VECTORFIELD '(' expr ')' fieldType STRING
    | K_PARM '(' expr ',' STRING ',' expr ')' fieldType label
    | K_PARM '(' expr ',' STRING ',' expr ')' fieldType label expr expr
    | K_XCF xcfType
    | K_BUTTON buttonType help
    | K_BUTTON K_push sends help
    | K_BUTTON K_repeat sends help
    | K_BUTTON K_sticky sends help
    | K_MONITOR K_heap
    | K_MENUBUTTON placement menuMode help
    | K_MENUBUTTON IDENT placement menuMode help
    | K_APPMENUBUTTON placement menuMode help
    | K_APPMENUBUTTON IDENT placement menuMode help
    | K_MEMORYGADGET
    | K_MEMORYGADGET '(' STRING ')'
    | K_SELECTBUTTON '[' strings ']'
    | K_CHOOSER expr
    | K_CHOOSER_NL expr
    | K_TEXTDISPLAY expr
    | K_FILEDISPLAY expr
    | K_FILECHOOSER autoOption expr '[' strings ']'
    | K_FILECHOOSER autoOption expr
    | K_FILECHOOSER autoOption
    | K_RGBEDIT
    | K_HSVEDIT
    | K_COLORLIST
    | K_COLORPALETTE
    | K_COLORPALETTE STRING
    | K_POLAR
    | K_POLARJACK
    | K_ANGLEJACK
    | K_ARCRANGE
    | cropperHead pasterOptions
    | pasterHead pasterOptions
    | K_PASTER expr expr expr expr
    | K_HSCROLLBAR
    | K_HSCROLLBAR K_tight
    | K_VSCROLLBAR
    | K_VSCROLLBAR K_tight
    | K_RAMPEDIT
    | K_RAMPEDIT K_RAMPCOLOR '(' valueSpec ')'
    | K_RANGE expr expr expr expr
    | K_RANGE expr expr expr
    | K_RANGE K_RANGEVALUE '(' valueSpec ')' expr
    | K_RANGE K_RANGEVALUE '(' valueSpec ')' expr expr
    | K_RANGESLIDER expr expr expr
    | K_RANGESLIDER K_RANGEVALUE '(' valueSpec ')' expr
    | K_RANGESLIDER K_RANGEVALUE '(' valueSpec ')' expr expr
    | K_FLEX IDENT IDENT IDENT IDENT IDENT IDENT help
    | K_CONFIRM STRING confirmKind
    | K_CONFIRM STRING confirmKind STRING
    | K_CONFIRM STRING confirmKind STRING STRING
    | K_CONFIRM STRING confirmKind STRING STRING STRING
    | K_SEPARATOR
    | K_DEBUGBUTTONS
    | IDENT
    ;

cropperHead
    : K_CROPPER cropOptions
    | K_CROPPER cropOptions expr expr expr expr
    ;

pasterHead
    : K_PASTER
    ;

pasterOptions
    : %empty
    | pasterOptions pasterOption
    ;

pasterOption
    : K_PASTER_RATIO '(' IDENT ')'
    | K_PASTER_OFF_PIXEL '(' IDENT ')'
    | K_PASTER_RES_SRC '(' IDENT ')'
    | K_PASTER_RES_PIXEL '(' IDENT ')'
    ;

properties
    : %empty
    | properties property
    ;

property
    : K_DISABLED
    | K_EXCLUSIVE
    | K_ACTIVE
    | K_OVERLAY
    | K_FULLOVERLAY
    | K_TABGROUP
    | K_LAYOUT '(' layout ')'
    | K_LAYOUT '(' layout ',' expr ')'
    | K_STRETCH '(' expr ',' expr ')'
    | K_SHRINK '(' expr ',' expr ')'
    | K_MOVE '(' expr ',' expr ')'
    | K_SIZE '(' expr ',' expr ')'
    | K_MARGIN '(' expr ',' expr ')'
    | K_LOOK '(' lookKind ')'
    | K_LOOK '(' lookKind ',' border ')'
    | K_LOOKICON '(' IDENT ',' border ')'
    | K_LOOKICON '(' IDENT ',' border ',' locate ')'
    | K_LOOKICONS '(' IDENT ',' IDENT ',' border ')'
    | K_LOOKICONS '(' IDENT ',' IDENT ',' border ',' locate ')'
    | K_LOOKIMAGE '(' IDENT ',' border ')'
    | K_LOOKIMAGES '(' IDENT ',' IDENT ',' border ')'
    | K_LOOKICONTEXT '(' IDENT ',' STRING ',' border ')'
    | K_LOOKICONTEXT '(' IDENT ',' STRING ',' border ',' locate ')'
    | K_LOOKOPTION '(' lookOption ',' expr ')'
    | K_FGCOLOR '(' STRING ')'
    | K_BGCOLOR '(' STRING ')'
    | K_LOOKSYMBOL '(' STRING ',' STRING ',' border ')'
    | K_LOOKSYMBOL '(' STRING ',' border ')'
    | K_LOOKTEXT '(' textLook ',' STRING ')'
    | K_LOOKTEXT '(' textLook ',' STRING ',' justify ')'
    | K_LOOKTEXT '(' textLook ',' valueRef ')'
    | K_LOOKTEXT '(' textLook ',' valueRef ',' justify ')'
    | K_LOOKTEXT '(' textLook ',' STRING ',' valueRef ')'
    | K_LOOKTEXT '(' textLook ',' STRING ',' valueRef ',' justify ')'
    | K_LOOKAPPTEXT '(' textLook ',' valueRef ')'
    | K_LOOKCOLOR '(' IDENT ',' border ')'
    | K_LOOKCOLOR '(' IDENT ',' border ',' locate ')'
    | K_LOOKOVERLAP '(' valueRef ',' valueRef ',' valueRef ',' valueRef ')'
    | K_LOOKHISTOGRAM '(' valueRef ')'
    | keyProperty
    | valueProperty
    ;

keyProperty
    : K_KEYVALUE '(' valueSpec ')'
    ;

valueProperty
    : K_VALUE '(' valueSpec ')'
    | K_SCROLLVALUE '(' IDENT ')'
    | K_SCROLLVALUE '(' IDENT ',' IDENT ')'
    ;

valueRef
    : IDENT
    | IDENT '[' expr ']'
    ;

valueSpec
    : IDENT ':' expr
    | IDENT ':' expr K_float
    | IDENT ':' expr K_integer
    | valueRef
    | valueRef ',' valueRef
    | valueRef ',' valueRef ',' valueRef
    | valueRef ',' valueRef ',' valueRef ',' valueRef
    ;

sends
    : K_SENDS '(' STRING ')'
    | K_SENDS '(' expr ')'
    ;

help
    : K_HELP '(' STRING ')'
    | %empty
    ;

label
    : STRING
    | %empty
    ;

expr
    : expr '+' expr
    | expr '-' expr
    | expr '*' expr
    | expr '/' expr
    | NUMBER
    | CHAR
    | K_ESC
    | K_ALT '(' CHAR ')'
    | K_CTRL '(' CHAR ')'
    | K_PIXEL '(' expr ')'
    | K_WIDTH '(' IDENT ')'
    | K_HEIGHT '(' IDENT ')'
    | K_XPOS '(' IDENT ')'
    | K_YPOS '(' IDENT ')'
    | '(' expr ')'
    ;

fieldType : K_string | K_float | K_integer | %empty ;
useMap : K_usemap | %empty ;
xcfType : K_float | K_integer | K_floatarray | K_integerarray ;
buttonType
    : K_push | K_drag | K_toggle | K_repeat | K_sticky | K_stepup
    | K_stepdown | %empty
    ;
autoOption : K_auto | %empty ;
confirmKind : K_MESSAGE | K_WARNING | K_ERROR | K_FATAL ;
stripType : K_radio | K_bitmap | K_MENU | K_normal | K_sticky | K_onemax ;
placement
    : K_left | K_right | K_below | K_above | K_cursor | K_center | K_xcf
    | %empty
    ;
menuMode : K_delayed | K_sticky | %empty ;
locate : K_locate | %empty ;
layout
    : K_horizontal | K_horizontal_B | K_horizontal_P | K_horizontal_G
    | K_overlap | K_overlap_B | K_overlap_P | K_overlap_G
    | K_vertical | K_vertical_B | K_vertical_P | K_vertical_G | K_none
    ;
border
    : K_bevel | K_beveldown | K_groove | K_hgroove | K_vgroove | K_indent
    | K_line | K_line2 | K_lightline | K_underline | K_circle
    | K_whiteunderline | K_tabdialog | K_highlight | K_none
    ;
lookKind
    : K_bevel | K_bevel2 | K_beveldown | K_groove | K_hgroove | K_vgroove
    | K_indent | K_input | K_line | K_line2 | K_lightline | K_underline
    | K_whiteunderline | K_circle | K_paper | K_paperline | K_plain | K_bar
    | K_pulldown | K_arrowleft | K_arrowright | K_arrowup | K_arrowdown
    | K_redramp | K_greenramp | K_blueramp | K_greyramp | K_hueramp
    | K_huecircle | K_BANDH | K_BANDV | K_splitbar | K_tabdialog | K_none
    ;
textLook
    : K_push | K_input | K_bevelcheck | K_check | K_checkmenu | K_circle
    | K_pushdown | K_popup | K_popdown | K_select | K_barbutton | K_line
    | K_underline | K_heading | K_whiteunderline | K_paper | K_paperline
    | K_plain | K_radio | K_radiomenu | K_folder | K_floater | K_light
    | K_lightline | K_none
    ;
justify
    : K_left | K_right | K_center | K_topleft | K_topcenter | K_topright
    | K_bottomleft | K_bottomcenter | K_bottomright | K_left_nowrap
    | K_right_nowrap | K_center_nowrap
    ;
lookOption
    : K_border_hilights | K_background | K_borders | K_locate_fg
    | K_locate_bg | K_select_fg | K_shifted
    ;
cropOptions
    : %empty
    | cropOptions K_unconstrained
    | cropOptions K_minmax
    | cropOptions K_tiles
    ;

%%
