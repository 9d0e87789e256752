// A TLS 1.2 server that ignores a client's request for small records
// (max_fragment_length): Java's own TLS, run with that extension switched
// off (-Djdk.tls.server.disableExtensions=max_fragment_length), writes each
// answer in one go and so sends it in records of 16 KB. One connection at a
// time, each logged ("connection N: REQUEST-LINE, B bytes" when the answer
// was written, "connection N ended: WHY" when it broke), the answer the page
// given whole, then the connection closed.
// Usage: java -Djdk.tls.server.disableExtensions=max_fragment_length \
//          whole_records_server.java KEYSTORE.p12 PASSWORD ADDRESS PORT PAGE
import java.io.BufferedReader;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.net.InetAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.security.KeyStore;
import javax.net.ssl.KeyManagerFactory;
import javax.net.ssl.SSLContext;
import javax.net.ssl.SSLServerSocket;
import javax.net.ssl.SSLSocket;

public class WholeRecordsServer {
  public static void main(String[] args) throws Exception {
    char[] password = args[1].toCharArray();
    KeyStore keys = KeyStore.getInstance("PKCS12");
    try (InputStream in = new FileInputStream(args[0])) {
      keys.load(in, password);
    }
    KeyManagerFactory managers = KeyManagerFactory.getInstance("SunX509");
    managers.init(keys, password);
    SSLContext context = SSLContext.getInstance("TLSv1.2");
    context.init(managers.getKeyManagers(), null, null);
    byte[] page = Files.readAllBytes(Paths.get(args[4]));
    byte[] head = ("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + page.length + "\r\n\r\n")
        .getBytes(StandardCharsets.ISO_8859_1);
    byte[] answer = new byte[head.length + page.length];
    System.arraycopy(head, 0, answer, 0, head.length);
    System.arraycopy(page, 0, answer, head.length, page.length);
    SSLServerSocket server = (SSLServerSocket) context.getServerSocketFactory()
        .createServerSocket(Integer.parseInt(args[3]), 8, InetAddress.getByName(args[2]));
    server.setEnabledProtocols(new String[] {"TLSv1.2"});
    System.out.println("whole-records: listening");
    for (int n = 1; n < 100; n++) {
      try (SSLSocket s = (SSLSocket) server.accept()) {
        s.setSoTimeout(60000);
        BufferedReader reader = new BufferedReader(new InputStreamReader(s.getInputStream(), StandardCharsets.ISO_8859_1));
        String request = reader.readLine();
        for (String line = request; line != null && !line.isEmpty(); ) line = reader.readLine();
        OutputStream out = s.getOutputStream();
        out.write(answer);
        out.flush();
        System.out.println("whole-records: connection " + n + ": " + request + ", " + answer.length + " bytes");
      } catch (IOException e) {
        System.out.println("whole-records: connection " + n + " ended: " + e);
      }
    }
  }
}
