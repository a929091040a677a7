// Entry of the short-lived image worker: one picture in, one answer out.

import { encodePicture, type EncodeRequest } from "@/store/image-encode";

const scope = self as unknown as {
  postMessage(message: unknown): void;
  onmessage: ((event: MessageEvent<EncodeRequest>) => void) | null;
};

scope.onmessage = (event) => {
  void encodePicture(event.data).then((answer) => scope.postMessage(answer));
};
