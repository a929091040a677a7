// A centred screen with a heading, a text and one button: start failures,
// missing workspaces, addresses that lead nowhere.
import type { ReactNode } from "react";
import { Button } from "@/app/kit/button";

export function MessageScreen(props: {
  title: string;
  children?: ReactNode;
  button: string;
  onButton: () => void;
  testId?: string;
}) {
  return (
    <div className="flex h-full items-center justify-center p-8 text-center" data-testid={props.testId}>
      <div className="max-w-md">
        <h1 className="text-xl font-semibold">{props.title}</h1>
        {props.children}
        <Button className="mt-6" onClick={props.onButton}>
          {props.button}
        </Button>
      </div>
    </div>
  );
}

export const reload = () => location.reload();
