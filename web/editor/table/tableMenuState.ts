// What the table menu is asked to show: the kind of selection it acts on and
// the screen box of the control it opened from.
export interface TableMenuRequest {
  kind: "row" | "column" | "cells";
  left: number;
  top: number;
  bottom: number;
}
